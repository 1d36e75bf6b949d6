#include "io/NumberText.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <string>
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

// ---- precision 6, the stream's default: fast for the many numbers of the
// EPS pictures and the normals ----

// Powers of ten from 1e-16 to 1e22; exact from 1e0 up.
constexpr int kLowestPower = -16;
constexpr double kPowers[] = {1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5,
                              1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15, 1e16, 1e17, 1e18, 1e19,
                              1e20,  1e21,  1e22};
constexpr double power(int e) { return kPowers[e - kLowestPower]; }

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Six significant digits and the decimal exponent of a number: the value
// rounds to digits x 10^(exponent - 5), 100000 <= digits <= 999999.
struct SixDigits {
    std::uint32_t digits;
    int exponent;
};

constexpr std::uint64_t kIntPowers[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000,
};

// Exactly, for a double that holds a float's value (at most 24 significant
// bits, as everything OpenGL hands back) in [1e-5, 1e6): the value is
// M x 2^-k, and M x 10^s fits in 64 bits, so the rounding (to even on a tie,
// as printf does) is integer arithmetic. False for any other value.
bool floatDecimal(std::uint64_t bits, SixDigits& out) {
    if ((bits & ((std::uint64_t{1} << 29) - 1)) != 0) return false;  // more than 24 bits
    const int binary = static_cast<int>((bits >> 52) & 0x7ff) - 1023;  // floor(log2 |value|)
    if (binary < -17 || binary > 19) return false;
    const std::uint64_t mantissa = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) >> 29;
    const int k = 23 - binary;  // value = mantissa / 2^k, k from 4 to 40
    // The decimal exponent is floor(binary x log10 2) or one more.
    const int low = (binary * 78913) >> 18;
    const int shift = 4 - low;  // six digits if the exponent is low + 1
    if (shift < 0 || shift + 1 >= 12) return false;
    // Chosen without a branch: which case it is varies from number to number.
    const std::uint64_t higher = mantissa * kIntPowers[shift];
    const bool isLow = (higher >> k) < 100000;
    const std::uint64_t product = isLow ? higher * 10 : higher;
    int exponent = isLow ? low : low + 1;
    auto digits = static_cast<std::uint32_t>(product >> k);
    const std::uint64_t rest = product & ((std::uint64_t{1} << k) - 1);
    const std::uint64_t half = std::uint64_t{1} << (k - 1);
    digits += (rest > half || (rest == half && (digits & 1) != 0)) ? 1 : 0;
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }
    out = {digits, exponent};
    return true;
}

// With one rounded floating-point multiplication, for a magnitude a in
// [1e-15, 1e15). False when the six digits cannot be told safely that way
// (the value lies too near a rounding tie or a power of ten).
bool doubleDecimal(double a, SixDigits& out) {
    if (!(a >= 1e-15 && a < 1e15)) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // Decimal exponent: floor(binary exponent x log10 2), then one
    // correction.
    const int binary = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    int exponent = (binary * 78913) >> 18;
    exponent += a >= power(exponent + 1) ? 1 : 0;
    // a x 10^(5 - exponent) has six digits before the point. One rounded
    // multiplication or division by an exact power: within 1e-10 of the
    // true product, which is below 1e6.
    const int shift = 5 - exponent;
    const double m = shift >= 0 ? a * power(shift) : a / power(-shift);
    constexpr double kSafety = 1e-8;
    // The exponent is certain only away from the powers of ten (or on one).
    if (!(m >= 100000.0 + kSafety && m < 1000000.0 - kSafety) && m != 100000.0) return false;
    auto digits = static_cast<std::uint32_t>(m);
    const double fraction = m - static_cast<double>(digits);
    if (std::fabs(fraction - 0.5) < kSafety) return false;  // a tie, or nearly: round exactly
    digits += fraction > 0.5 ? 1 : 0;
    if (digits == 1000000) {
        digits = 100000;
        ++exponent;
    }
    out = {digits, exponent};
    return true;
}

// The general format of precision 6 for a finite, non-zero value, or null
// when the caller has to format it exactly. Written for few unpredictable
// branches: window coordinates and colours differ from number to number.
// `out` needs 24 bytes of room.
char* fastGeneral(char* out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    SixDigits d;
    if (!floatDecimal(bits & ~(std::uint64_t{1} << 63), d) && !doubleDecimal(negative ? -value : value, d)) {
        return nullptr;
    }
    const int exponent = d.exponent;

    // The six digit characters in one word (first digit in the lowest
    // byte), built in registers: reading back single-byte stores as a word
    // would stall.
    auto pair = [](std::uint32_t v) {
        std::uint16_t w;
        std::memcpy(&w, kPairs + 2 * v, 2);
        return std::uint64_t{w};
    };
    const std::uint32_t rest = d.digits % 10000;
    const std::uint64_t word =
        pair(d.digits / 10000) | pair(rest / 100) << 16 | pair(rest % 100) << 32 | std::uint64_t{0x3030} << 48;
    // Without trailing zeros; the first digit is never one.
    const std::uint64_t nonZero = (word ^ 0x303030303030u) & 0xffffffffffffu;
    const int significant = 6 - std::countl_zero(nonZero << 16) / 8;
    auto store = [](char* at, std::uint64_t w) { std::memcpy(at, &w, 8); };

    char* p = out;
    *p = '-';
    p += negative ? 1 : 0;
    if (exponent >= 0 && exponent < 6) {
        // exponent + 1 digits before the point.
        const int before = exponent + 1;
        store(p, word);
        p[before] = '.';
        store(p + before + 1, word >> (8 * before));
        return p + (significant > before ? significant + 1 : before);
    }
    if (exponent < 0 && exponent >= -4) {
        std::memcpy(p, "0.000000", 8);
        const int zeros = -exponent - 1;
        store(p + 2 + zeros, word);
        return p + 2 + zeros + significant;
    }
    p[0] = static_cast<char>(word & 0xff);
    p[1] = '.';
    store(p + 2, word >> 8);
    p += significant > 1 ? significant + 1 : 1;
    p[0] = 'e';
    p[1] = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    std::memcpy(p + 2, kPairs + 2 * e, 2);  // |exponent| < 16 here
    return p + 4;
}

}  // namespace

char* general(char* out, double value, int precision) {
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;
    if (!std::isfinite(value)) {
        return std::to_chars(out, out + kNumberTextMax, value, std::chars_format::general).ptr;
    }
    if (precision == 6 && value != 0.0) {
        if (char* end = fastGeneral(out, value)) return end;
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

double leadingNumber(std::string_view text) {
    // The toolkit sets the program's locale from the environment, where the
    // decimal point may be a comma; the dialogs' numbers use the point.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string copy(text);  // strtod wants the end of the text marked
    return strtod_l(copy.c_str(), nullptr, c);
}

}  // namespace numtext
