#include "app/ProgressDisplay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>

#include "app/MainWindow.h"

namespace {
constexpr int kSteps = 1000;
constexpr qint64 kPaintEveryMs = 40;
}  // namespace

ProgressDisplay::ProgressDisplay(MainWindow* window, std::uint64_t threshold)
    : window_(window), threshold_(threshold), sink_([this](std::uint64_t d, std::uint64_t t) { show(d, t); }) {}

ProgressDisplay::~ProgressDisplay() {
    if (shown_) {
        window_->progressBar()->hide();
    }
}

void ProgressDisplay::show(std::uint64_t done, std::uint64_t total) {
    if (total < threshold_ || total == 0) {
        return;
    }
    QProgressBar* bar = window_->progressBar();
    if (!shown_) {
        shown_ = true;
        bar->setRange(0, kSteps);
        bar->setValue(0);
        bar->show();
        sincePaint_.invalidate();
    }
    bar->setValue(static_cast<int>(std::min<std::uint64_t>(done, total) * kSteps / total));
    if (!sincePaint_.isValid() || sincePaint_.elapsed() >= kPaintEveryMs || done >= total) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sincePaint_.start();
    }
}
