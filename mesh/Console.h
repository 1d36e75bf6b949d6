#pragma once

#include <functional>
#include <string>
#include <string_view>

// Console lines of the core. Every message is one line, written with its line
// end and flushed at once, so that lines from the two streams appear on a
// terminal in the order in which they were produced.
namespace console {

enum class Stream { Out, Err };

// Writes `line` and a line end to standard output / standard error and flushes.
void out(std::string_view line);
void err(std::string_view line);

// `text` from a file or a file name, safe to show on a terminal: control
// characters other than tab (escape sequences, bells, carriage returns,
// line ends) come out as \xHH, so a file cannot move the cursor, retitle the
// terminal or fake a line of its own. Everything else stays as it is.
std::string printable(std::string_view text);

// Where lines go. The default writes to std::cout / std::cerr. Tests and the
// fuzzer install their own sink to record or drop lines.
using Sink = std::function<void(Stream, std::string_view)>;

// Replaces the sink for the lifetime of the object and restores the previous
// one afterwards.
class ScopedSink {
public:
    explicit ScopedSink(Sink sink);
    ~ScopedSink();
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    Sink previous_;
};

}  // namespace console
