#include "io/TextScanner.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace {

// Whether the number [m, stop) (digits, a point, an exponent; no sign) that
// a double cannot hold is too large rather than too small: the parse only
// reports a value out of range when it rounds to infinity or to zero.
bool overflows(const char* m, const char* stop) {
    long long order = 0;  // decimal exponent of the first non-zero digit, before the exponent part
    bool seenDigit = false;
    bool afterPoint = false;
    const char* q = m;
    for (; q != stop && *q != 'e' && *q != 'E'; ++q) {
        if (*q == '.') {
            afterPoint = true;
        } else if (!seenDigit && *q == '0') {
            if (afterPoint) --order;
        } else if (!seenDigit) {
            seenDigit = true;
            if (afterPoint) --order;
        } else if (!afterPoint) {
            ++order;
        }
    }
    long long exponent = 0;
    if (q != stop) {
        ++q;
        const bool negative = q != stop && *q == '-';
        if (q != stop && (*q == '-' || *q == '+')) ++q;
        for (; q != stop && TextScanner::isDigit(*q); ++q) exponent = std::min(exponent * 10 + (*q - '0'), 1LL << 40);
        if (negative) exponent = -exponent;
    }
    return order + exponent > 0;
}

}  // namespace

bool TextScanner::runTooLong() const {
    if (rules_.longestNumber == 0) return false;
    const char* q = p_;
    while (q != end_ && !isSpace(*q)) ++q;
    return static_cast<std::size_t>(q - p_) > rules_.longestNumber;
}

bool TextScanner::readLongInt(long long& value) {
    if (runTooLong()) return fail();
    const char* q = p_;
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    if (q == end_ || !isDigit(*q)) return fail();
    // Saturates at kCap: every digit either fits below it or pins the value
    // there, so no count of digits can wrap around to a small number.
    constexpr unsigned long long kCap = 1ull << 62;
    unsigned long long v = 0;
    while (q != end_ && isDigit(*q)) {
        const unsigned digit = static_cast<unsigned>(*q - '0');
        v = v <= (kCap - digit) / 10 ? v * 10 + digit : kCap;
        ++q;
    }
    p_ = q;
    value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
}

bool TextScanner::readGeneralDouble(double& value) {
    if (runTooLong()) return fail();
    const char* q = p_;
    if (*q == '+') {
        ++q;
        if (q == end_ || *q == '-' || *q == '+') return fail();
    }
    const char* m = q != end_ && *q == '-' ? q + 1 : q;
    if (m == end_ || !(isDigit(*m) || *m == '.')) return fail();  // rules out nan, inf
    const auto [ptr, ec] = std::from_chars(q, end_, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return fail();
    p_ = ptr;
    // An exponent mark without digits ("3e", "1E+") makes the number
    // unreadable, as for a stream.
    if (ptr != end_ && (*ptr == 'e' || *ptr == 'E')) return fail();
    if (ec == std::errc::result_out_of_range) {
        if (overflows(m, ptr)) {
            if (rules_.infinityOnOverflow)
                value = *q == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return fail();
        }
        value = *q == '-' ? -0.0 : 0.0;
    }
    return true;
}
