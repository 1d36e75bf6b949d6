#include "io/NumberText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace numtext {

namespace {

// A finite double rounded to some number of significant digits:
// d0.d1d2... x 10^exponent, digits without trailing zeros (zero is "0").
struct Decimal {
    bool negative = false;
    char digits[20] = {};
    int count = 0;
    int exponent = 0;
};

// Reads the scientific text of std::to_chars ("-1.25e-07", "3e+00").
Decimal parseScientific(const char* p, const char* end) {
    Decimal d;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    d.digits[d.count++] = *p++;
    if (*p == '.') {
        ++p;
        while (*p != 'e') d.digits[d.count++] = *p++;
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    ++p;  // 'e'
    const bool negativeExponent = *p == '-';
    ++p;  // the exponent's sign, always written
    int e = 0;
    while (p != end) e = e * 10 + (*p++ - '0');
    d.exponent = negativeExponent ? -e : e;
    return d;
}

// The layout of the general format once the value is rounded to at most
// `precision` digits: fixed notation when -4 <= exponent < precision, else
// exponent notation with at least two exponent digits; no trailing zeros.
char* layOut(char* out, const Decimal& d, int precision) {
    if (d.negative) *out++ = '-';
    const int e = d.exponent;
    if (e >= -4 && e < precision) {
        if (e < 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = -1; i > e; --i) *out++ = '0';
            std::memcpy(out, d.digits, static_cast<std::size_t>(d.count));
            return out + d.count;
        }
        const int whole = e + 1;  // digits before the point
        if (d.count <= whole) {
            std::memcpy(out, d.digits, static_cast<std::size_t>(d.count));
            out += d.count;
            for (int i = d.count; i < whole; ++i) *out++ = '0';
            return out;
        }
        std::memcpy(out, d.digits, static_cast<std::size_t>(whole));
        out += whole;
        *out++ = '.';
        std::memcpy(out, d.digits + whole, static_cast<std::size_t>(d.count - whole));
        return out + (d.count - whole);
    }
    *out++ = d.digits[0];
    if (d.count > 1) {
        *out++ = '.';
        std::memcpy(out, d.digits + 1, static_cast<std::size_t>(d.count - 1));
        out += d.count - 1;
    }
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    const int a = e < 0 ? -e : e;
    if (a >= 100) *out++ = static_cast<char>('0' + a / 100);
    *out++ = static_cast<char>('0' + a / 10 % 10);
    *out++ = static_cast<char>('0' + a % 10);
    return out;
}

// Where the shortest digits that read back need not be the value rounded
// to six or to their own number of digits: at a power of two the doubles
// just below lie twice as close as those just above, and below the normal
// range neighbouring doubles lie as far apart as six-digit decimals.
bool isAwkward(double value) {
    const double a = std::fabs(value);
    int exponent = 0;
    return a < DBL_MIN || std::frexp(a, &exponent) == 0.5;
}

}  // namespace

char* general(char* out, double value, int precision) {
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;
    if (!std::isfinite(value)) {
        return std::to_chars(out, out + kNumberTextMax, value, std::chars_format::general).ptr;
    }
    char text[kNumberTextMax];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision - 1);
    return layOut(out, parseScientific(text, r.ptr), precision);
}

char* roundTrip(char* out, double value) {
    if (!std::isfinite(value)) return general(out, value, 6);
    // The shortest digits that read back (std::to_chars without precision).
    char text[kNumberTextMax];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const Decimal shortest = parseScientific(text, r.ptr);
    if (!isAwkward(value)) {
        // Rounding to max(6, n) digits, n the length of the shortest digits,
        // gives those digits again: with fewer than seven, because six-digit
        // decimals lie far apart compared with neighbouring doubles; with
        // more, because the shortest digits are the nearest ones of their
        // length.
        return layOut(out, shortest, shortest.count < 6 ? 6 : shortest.count);
    }
    for (int precision = shortest.count < 6 ? 6 : shortest.count;; ++precision) {
        char* end = general(out, value, precision);
        double back = 0.0;
        std::from_chars(out, end, back);
        if (back == value || precision == 17) return end;
    }
}

char* integer(char* out, std::int64_t value) { return std::to_chars(out, out + kNumberTextMax, value).ptr; }

}  // namespace numtext
