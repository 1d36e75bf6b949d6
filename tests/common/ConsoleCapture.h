#pragma once

// Console lines recorded in tests, through the program's one console seam.

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/Console.h"

namespace testutil {

// One console line with the stream it went to, or a piece of text written
// without a line end (ended false).
struct Line {
    console::Stream stream;
    std::string text;
    bool ended = true;
    bool operator==(const Line&) const = default;
};

inline Line out(std::string t) { return {console::Stream::Out, std::move(t)}; }
inline Line err(std::string t) { return {console::Stream::Err, std::move(t)}; }
// Text on standard output that leaves its line open.
inline Line outPart(std::string t) { return {console::Stream::Out, std::move(t), false}; }

inline std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << (l.stream == console::Stream::Out ? "out: " : "err: ") << '"' << l.text << '"'
              << (l.ended ? "" : " (no line end)");
}

// Records the core's console lines, in order, while it lives.
class ConsoleCapture {
public:
    ConsoleCapture()
        : sink_(console::TextSink([this](console::Stream s, std::string_view t, bool ended) {
              lines.push_back({s, std::string(t), ended});
          })) {}
    std::vector<Line> lines;

    // The text of one stream as a terminal would show it: each line
    // followed by its line end.
    std::string text(console::Stream stream) const {
        std::string t;
        for (const Line& l : lines) {
            if (l.stream == stream) t += l.ended ? l.text + "\n" : l.text;
        }
        return t;
    }
    std::string outText() const { return text(console::Stream::Out); }
    std::string errText() const { return text(console::Stream::Err); }

private:
    console::ScopedSink sink_;
};

using Lines = std::vector<Line>;

}  // namespace testutil
