#pragma once

#include <QElapsedTimer>
#include <cstdint>

#include "mesh/Progress.h"

class MainWindow;

// Shows the progress that readers and writers report in the main window's
// status bar while it lives, for work large enough to take a while (more
// than `threshold` units in all), and keeps the window painted meanwhile.
// Input events wait until the work is done, so no command can run in the
// middle of another.
//
// Painting the window costs time the work then waits for, so the bar
// appears only once the work has gone on for a while (work that is over
// sooner shows none, and is not slowed), and is painted a few times a
// second.
class ProgressDisplay {
public:
    struct Timing {
        int showAfterMs = 400;  // no bar for work that is done sooner
        int paintEveryMs = 100;
    };

    ProgressDisplay(MainWindow* window, std::uint64_t threshold);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Bytes of a file above which opening it shows progress.
    static constexpr std::uint64_t kFileBytes = std::uint64_t{4} << 20;
    // Mesh elements above which writing them shows progress.
    static constexpr std::uint64_t kElements = 200000;

    // The timing of every display from now on; returns the one before
    // (tests shorten it, to see the bar of work that is quickly done).
    static Timing setTiming(Timing timing);

private:
    void show(std::uint64_t done, std::uint64_t total);

    MainWindow* window_;
    std::uint64_t threshold_;
    QElapsedTimer sinceStart_;
    QElapsedTimer sincePaint_;
    bool shown_ = false;
    progress::ScopedSink sink_;
};
