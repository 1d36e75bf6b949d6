#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

// Writes `value` as a standard output stream does by default (general
// notation, six significant digits: printf's "%g") into [first, last) and
// returns the end of the text. 32 characters are always enough.
char* formatGeneral(char* first, char* last, double value);

// Buffered text for the PostScript writers: numbers in the stream's default
// format, without going through the stream's formatting for each one. The
// text reaches `out` in large blocks; flush() (also run by the destructor)
// hands over the rest.
class PsText {
public:
    explicit PsText(std::ostream& out) : out_(out) {}
    ~PsText() { flush(); }
    PsText(const PsText&) = delete;
    PsText& operator=(const PsText&) = delete;

    PsText& operator<<(std::string_view text);
    PsText& operator<<(char c) {
        reserve(1);
        buffer_[used_++] = c;
        return *this;
    }
    // A float is written as the stream writes it: widened to double.
    PsText& operator<<(double value) {
        reserve(kNumberRoom);
        used_ = static_cast<std::size_t>(formatGeneral(buffer_ + used_, buffer_ + kSize, value) - buffer_);
        return *this;
    }
    PsText& operator<<(int value);

    // Numbers separated by single spaces, with a space before the first.
    template <typename... T>
    PsText& spaced(T... values) {
        ((*this << ' ' << static_cast<double>(values)), ...);
        return *this;
    }

    // Direct writing of a piece of at most n bytes: room(n) gives where it
    // goes, done(end) keeps the bytes up to `end`. A number needs at most
    // kNumberRoom bytes.
    char* room(std::size_t n) {
        reserve(n);
        return buffer_ + used_;
    }
    void done(char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    void flush();

    static constexpr std::size_t kNumberRoom = 32;

private:
    static constexpr std::size_t kSize = 1 << 16;

    void reserve(std::size_t n) {
        if (used_ + n > kSize) flush();
    }

    std::ostream& out_;
    std::size_t used_ = 0;
    char buffer_[kSize];
};

struct EpsView;

// The pieces both EPS pictures share: the header up to the colour command
// (lines "%!PS-Adobe-3.0 EPSF-3.0" to "/C { setrgbcolor } bind def"), and the
// line width with the background rectangle in the clear colour.
void writeEpsHeader(PsText& ps, const EpsView& view);
void writeEpsBackground(PsText& ps, const EpsView& view);
