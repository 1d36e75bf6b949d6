#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Console lines of the core. Every message is one line, written with its line
// end and flushed at once, so that lines from the two streams appear on a
// terminal in the order in which they were produced. The one exception is
// text a trace leaves open for the next output to continue (outText).
namespace console {

enum class Stream { Out, Err };

// Writes `line` and a line end to standard output / standard error and flushes.
void out(std::string_view line);
void err(std::string_view line);

// Writes `text` to standard output without a line end and flushes: the next
// output on standard output continues the same line.
void outText(std::string_view text);

// `text` from a file or a file name, safe to show on a terminal: control
// characters other than tab (escape sequences, bells, carriage returns,
// line ends) come out as \xHH, so a file cannot move the cursor, retitle the
// terminal or fake a line of its own. Everything else stays as it is.
std::string printable(std::string_view text);

// Where lines go. The default writes to std::cout / std::cerr. Tests and the
// fuzzer install their own sink to record or drop lines.
//
// A Sink gets whole lines, as a terminal shows them: text written without a
// line end reaches it joined to the start of the next line on the same
// stream, or on its own when the sink is replaced with that line still open.
using Sink = std::function<void(Stream, std::string_view line)>;
// A TextSink gets every piece as it is written; `endsLine` is false for
// text without a line end.
using TextSink = std::function<void(Stream, std::string_view text, bool endsLine)>;

// Replaces the sink for the lifetime of the object and restores the previous
// one afterwards.
class ScopedSink {
public:
    explicit ScopedSink(Sink sink);
    explicit ScopedSink(TextSink sink);
    ~ScopedSink();
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    struct LineJoiner;
    TextSink previous_;
    std::shared_ptr<LineJoiner> joiner_;  // for a Sink of whole lines
};

}  // namespace console
