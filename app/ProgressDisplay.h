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
class ProgressDisplay {
public:
    ProgressDisplay(MainWindow* window, std::uint64_t threshold);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Bytes of a file above which opening it shows progress.
    static constexpr std::uint64_t kFileBytes = std::uint64_t{4} << 20;
    // Mesh elements above which writing them shows progress.
    static constexpr std::uint64_t kElements = 200000;

private:
    void show(std::uint64_t done, std::uint64_t total);

    MainWindow* window_;
    std::uint64_t threshold_;
    QElapsedTimer sincePaint_;
    bool shown_ = false;
    progress::ScopedSink sink_;
};
