#include "export/PsText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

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
struct Decimal {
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
bool floatDecimal(std::uint64_t bits, Decimal& out) {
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
bool doubleDecimal(double a, Decimal& out) {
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
    Decimal d;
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

char* formatGeneral(char* first, char* last, double value) {
    if (value == 0.0) {
        if (std::signbit(value)) *first++ = '-';
        *first++ = '0';
        return first;
    }
    if (last - first >= 24) {
        if (char* end = fastGeneral(first, value)) return end;
    }
    // to_chars with a precision formats exactly like printf in the "C"
    // locale, which is what the stream's default (precision 6, no fixed or
    // scientific flag) does too.
    return std::to_chars(first, last, value, std::chars_format::general, 6).ptr;
}

PsText& PsText::operator<<(std::string_view text) {
    if (text.size() > kSize) {
        flush();
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        return *this;
    }
    reserve(text.size());
    text.copy(buffer_ + used_, text.size());
    used_ += text.size();
    return *this;
}

PsText& PsText::operator<<(int value) {
    reserve(kNumberRoom);
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + kSize, value).ptr - buffer_);
    return *this;
}

void PsText::flush() {
    if (used_ > 0) {
        out_.write(buffer_, static_cast<std::streamsize>(used_));
        used_ = 0;
    }
}
