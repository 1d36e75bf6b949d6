/*
 * Routes console text through one replaceable process-wide sink, which by default writes to the
 * standard streams. Each piece carries its stream and whether it ends a line. A ScopedSink swaps
 * the sink and keeps the old one; for a sink of whole lines it puts a LineJoiner in between.
 * Nested scopes must end in reverse order, or the sink of an ended scope comes back.
 */
#include "mesh/Console.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

namespace console {
namespace {

void writeToStdStreams(Stream s, std::string_view text, bool endsLine) {
    std::ostream& os = (s == Stream::Out) ? std::cout : std::cerr;
    os << text;
    if (endsLine) {
        os << '\n';
    }
    os.flush();  // every piece is flushed at once
}

TextSink& currentSink() {
    static TextSink sink = writeToStdStreams;
    return sink;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        // As unsigned, bytes from 0x80 up fail the < 0x20 test even where char is signed, so UTF-8
        // text passes through. ESC (0x1b) splits into digits 1 and b and gives \x1b.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7f) {
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

void out(std::string_view line) { currentSink()(Stream::Out, line, true); }
void err(std::string_view line) { currentSink()(Stream::Err, line, true); }
void outText(std::string_view text) { currentSink()(Stream::Out, text, false); }

// Holds the open line of each stream for a sink of whole lines.
struct ScopedSink::LineJoiner {
    Sink lines;
    std::string open[2];

    void write(Stream s, std::string_view text, bool endsLine) {
        std::string& pending = open[s == Stream::Out ? 0 : 1];
        if (!endsLine) {
            pending += text;
        } else if (pending.empty()) {
            lines(s, text);
        } else {
            pending += text;
            // Emptied before the call, so a sink that itself writes to the console starts a fresh
            // line.
            const std::string line = std::move(pending);
            pending.clear();
            lines(s, line);
        }
    }

    // Hands over what is still open, so that nothing written is lost.
    void finish() {
        for (const Stream s : {Stream::Out, Stream::Err}) {
            std::string& pending = open[s == Stream::Out ? 0 : 1];
            if (!pending.empty()) {
                const std::string line = std::move(pending);
                pending.clear();
                lines(s, line);
            }
        }
    }
};

ScopedSink::ScopedSink(Sink sink) : joiner_(std::make_shared<LineJoiner>()) {
    joiner_->lines = std::move(sink);
    previous_ = std::exchange(currentSink(), [joiner = joiner_](Stream s, std::string_view text, bool endsLine) {
        joiner->write(s, text, endsLine);
    });
}

ScopedSink::ScopedSink(TextSink sink) : previous_(std::exchange(currentSink(), std::move(sink))) {}

ScopedSink::~ScopedSink() {
    // Restored before finish(), so console output made by the outgoing sink during that last call
    // reaches the previous one.
    currentSink() = std::move(previous_);
    if (joiner_ != nullptr) {
        joiner_->finish();
    }
}

}  // namespace console
