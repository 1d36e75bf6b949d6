/*
 * Progress counts reach show() through the sink; it ignores small totals, holds the bar back at
 * first, then scales each count and repaints at intervals.
 */
#include "app/ProgressDisplay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <algorithm>
#include <utility>

#include "app/MainWindow.h"

namespace {
constexpr int kSteps = 1000;
ProgressDisplay::Timing timing;
}  // namespace

ProgressDisplay::Timing ProgressDisplay::setTiming(Timing t) { return std::exchange(timing, t); }

ProgressDisplay::ProgressDisplay(MainWindow* window, std::uint64_t threshold)
    : window_(window), threshold_(threshold), sink_([this](std::uint64_t d, std::uint64_t t) { show(d, t); }) {
    sinceStart_.start();
}

ProgressDisplay::~ProgressDisplay() {
    if (shown_) {
        window_->progressBar()->hide();
    }
}

void ProgressDisplay::show(std::uint64_t done, std::uint64_t total) {
    if (total < threshold_ || total == 0) {
        return;
    }
    // Once set, shown_ skips the delay check and tells the destructor there is a bar to hide.
    if (!shown_) {
        if (sinceStart_.elapsed() < timing.showAfterMs) {
            return;
        }
        shown_ = true;
        QProgressBar* bar = window_->progressBar();
        bar->setRange(0, kSteps);
        bar->setValue(0);
        bar->show();
        // An invalid timer makes the first update paint at once.
        sincePaint_.invalidate();
    }
    // Capping done at total keeps the bar in range: 300000 of 400000 gives 300000 * 1000 / 400000
    // = 750.
    window_->progressBar()->setValue(static_cast<int>(std::min<std::uint64_t>(done, total) * kSteps / total));
    if (!sincePaint_.isValid() || sincePaint_.elapsed() >= timing.paintEveryMs || done >= total) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sincePaint_.start();
    }
}
