#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// How a TextScanner reads numbers where the readers differ.
struct NumberRules {
    // A run of non-blank characters longer than this is no number (0: no
    // limit). The short plain forms ("-12", "3.25") are taken before the run
    // is measured.
    std::size_t longestNumber = 0;
    // A decimal number too large for a double fails leaving infinity of its
    // sign in the value (otherwise the value is left as it was).
    bool infinityOnOverflow = false;
};

// A text cursor with the reading rules of a C++ input stream, shared by the
// mesh readers: numbers skip the white space before them, and a read that
// fails puts the cursor in a failed state in which every further read fails
// until the state is cleared. The text is complete: its end is the end of
// the input (the readers cut files into chunks at line starts, where no
// number can go on, and scan each chunk on its own).
class TextScanner {
public:
    explicit TextScanner(std::string_view text, NumberRules rules = {})
        : p_(text.data()), end_(text.data() + text.size()), rules_(rules) {}

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    static constexpr int kEnd = -1;

    bool failed() const { return failed_; }
    void clearFailed() { failed_ = false; }

    // The next character, or kEnd at the end of the text or in the failed state.
    int peek() const {
        if (failed_ || p_ == end_) return kEnd;
        return static_cast<unsigned char>(*p_);
    }

    void advance() { ++p_; }

    // Skips blanks, tabs and line ends; false at the end of the text.
    bool skipSpace() {
        while (p_ != end_ && isSpace(*p_)) ++p_;
        return p_ != end_;
    }

    // Discards everything up to and including the next line end.
    void skipLine() {
        const auto* nl = static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
        p_ = nl != nullptr ? nl + 1 : end_;
    }

    // The rest of the current line, without its line end (consumed).
    void readRestOfLine(std::string& out) {
        const auto* nl = static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
        const char* stop = nl != nullptr ? nl : end_;
        out.assign(p_, stop);
        p_ = nl != nullptr ? nl + 1 : end_;
    }

    // One run of non-blank characters (the caller has skipped blanks): its
    // length and its first two characters (0 where it is shorter). The run
    // itself is not kept.
    struct Word {
        std::size_t length = 0;
        char first = 0;
        char second = 0;
        bool is(char a) const { return length == 1 && first == a; }
        bool is(char a, char b) const { return length == 2 && first == a && second == b; }
    };
    Word readWord() {
        Word w;
        const char* start = p_;
        while (p_ != end_ && !isSpace(*p_)) ++p_;
        w.length = static_cast<std::size_t>(p_ - start);
        if (w.length > 0) w.first = start[0];
        if (w.length > 1) w.second = start[1];
        return w;
    }

    // Whether the rest of the text, after blanks, is one run of non-blank
    // characters or nothing: a read that failed there met the end of the text.
    bool onlyOneRunLeft() const {
        const char* q = p_;
        while (q != end_ && isSpace(*q)) ++q;
        while (q != end_ && !isSpace(*q)) ++q;
        return q == end_;
    }

    // An integer as a stream reads it: blanks, an optional sign, digits.
    // Values beyond the range of long long saturate (they are out of range
    // for every use in the readers).
    bool readInt(long long& value) {
        if (failed_) return false;
        if (!skipSpace()) return fail();
        // Common case: up to 18 digits well inside the text.
        if (end_ - p_ >= kAhead) {
            const char* q = p_;
            const bool negative = *q == '-';
            if (negative || *q == '+') ++q;
            const char* first = q;
            long long v = 0;
            while (isDigit(*q) && q - first < 18) v = v * 10 + (*q++ - '0');
            if (q != first && !isDigit(*q)) {
                p_ = q;
                value = negative ? -v : v;
                return true;
            }
        }
        return readLongInt(value);
    }

    // A decimal number as a stream reads it. Text that does not start a
    // finite number (also "nan" and "inf"), an exponent mark without digits
    // (the number before it is left in the value) and values too large for
    // a double are failures; values too small become zero or subnormal.
    bool readDouble(double& value) {
        if (failed_) return false;
        if (!skipSpace()) return fail();
        if (const char* stop = plainDecimal(p_, end_, value)) {
            p_ = stop;
            return true;
        }
        return readGeneralDouble(value);
    }

private:
    // Numbers that start at least this far before the end take the
    // unchecked short way in readInt.
    static constexpr std::ptrdiff_t kAhead = 24;

    bool fail() {
        failed_ = true;
        return false;
    }

    // The common short form "-123.456" (no exponent, at most 19 digits, a
    // mantissa below 2^53): mantissa / 10^k of two exact doubles is the
    // correctly rounded value, the one the general parse gives. Null when
    // the text has any other form.
    static const char* plainDecimal(const char* q, const char* end, double& value) {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = q != end && *q == '-';
        if (negative) ++q;
        std::uint64_t m = 0;
        int digits = 0;
        int fraction = 0;
        while (q != end && isDigit(*q) && digits < 20) {
            m = m * 10 + static_cast<unsigned>(*q++ - '0');
            ++digits;
        }
        if (q != end && *q == '.') {
            ++q;
            while (q != end && isDigit(*q) && digits < 20) {
                m = m * 10 + static_cast<unsigned>(*q++ - '0');
                ++digits;
                ++fraction;
            }
        }
        if (digits == 0 || digits > 19 || m > (std::uint64_t{1} << 53) || fraction > 22) return nullptr;
        if (q != end && (isDigit(*q) || *q == 'e' || *q == 'E' || *q == '.')) return nullptr;
        const double magnitude = static_cast<double>(m) / kPow10[fraction];
        value = negative ? -magnitude : magnitude;
        return q;
    }

    // Whether the run of non-blank characters at the cursor is longer than
    // a number may be.
    bool runTooLong() const;

    bool readLongInt(long long& value);
    bool readGeneralDouble(double& value);

    const char* p_;
    const char* end_;
    NumberRules rules_;
    bool failed_ = false;
};
