// Numbers as the writers print them: the general format of a stream with a
// given precision, and the shortest such text of at least six digits that
// reads back as the same double.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/NumberText.h"

namespace {

std::string general(double v, int precision) {
    char buffer[numtext::kNumberTextMax];
    return std::string(buffer, numtext::general(buffer, v, precision));
}

std::string roundTrip(double v) {
    char buffer[numtext::kNumberTextMax];
    return std::string(buffer, numtext::roundTrip(buffer, v));
}

// What a standard stream prints with `precision` and the default float field.
std::string streamText(double v, int precision) {
    std::ostringstream out;
    out.precision(precision);
    out << v;
    return out.str();
}

// The rule spelled out: the stream's text with the first precision from six
// on whose text strtod reads back as v.
std::string firstPrecisionThatReadsBack(double v) {
    for (int p = 6; p <= 17; ++p) {
        const std::string s = streamText(v, p);
        if (std::strtod(s.c_str(), nullptr) == v) return s;
    }
    return "(none)";
}

// Values that reach every branch: random bit patterns over the whole range,
// short decimals of one to nine digits at every scale (six or fewer digits
// take the short path, seven and more the other), every power of two and
// ten with its neighbours, and the ends of the range.
std::vector<double> sampleValues() {
    std::vector<double> values = {0.0,  -0.0, 1.0,  -1.0, 0.5,    -2.0,   1.0 / 3.0, 2.0 / 3.0, 0.1,
                                  1e-5, 1e-4, 1e-7, 1e16, 1e17,   1e21,   1e22,      1e23,      123456.0,
                                  1234567.0, 999999.5, 9999995.0, 0.00012345, 0.000123456, 3.14159265358979,
                                  DBL_MAX, -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(), DBL_EPSILON, 4.35, 0.15, 2.5e-5};
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        values.insert(values.end(), {p, -p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
    }
    for (int e = -320; e <= 308; ++e) {
        const double p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
    }
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double v = 0.0;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
    }
    std::uniform_int_distribution<int> digits(1, 9);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        const int n = digits(random);
        std::ostringstream text;
        text << (i % 2 != 0 ? "-" : "") << random() % 9 + 1;
        for (int k = 1; k < n; ++k) text << random() % 10;
        text << 'e' << exponent(random);
        values.push_back(std::strtod(text.str().c_str(), nullptr));
    }
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 5000; ++i) values.push_back(unit(random));
    return values;
}

}  // namespace

TEST(NumberText, GeneralIsTheStreamsTextAtEveryPrecision) {
    std::vector<double> values = sampleValues();
    values.insert(values.end(), {INFINITY, -INFINITY, std::nan(""), -std::nan("")});
    for (const double v : values) {
        for (int p = 1; p <= 17; ++p) {
            ASSERT_EQ(general(v, p), streamText(v, p)) << "precision " << p << ", bits of " << std::hexfloat << v;
        }
    }
}

TEST(NumberText, RoundTripIsTheFirstPrecisionFromSixThatReadsBack) {
    for (const double v : sampleValues()) {
        const std::string text = roundTrip(v);
        ASSERT_EQ(text, firstPrecisionThatReadsBack(v)) << std::hexfloat << v;
    }
}

TEST(NumberText, RoundTripWritesWhatSixDigitsHoldAsTheStreamDoes) {
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {0.5, "0.5"},
        {1.0, "1"},
        {-2.0, "-2"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1e-7, "1e-07"},
        {123456.0, "123456"},
        {1e6, "1e+06"},
        {1234567.0, "1234567"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e100, "1e+100"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(roundTrip(r.value), r.text);
    }
}

TEST(NumberText, IntegersArePlainDecimal) {
    char buffer[numtext::kNumberTextMax];
    EXPECT_EQ(std::string(buffer, numtext::integer(buffer, 0)), "0");
    EXPECT_EQ(std::string(buffer, numtext::integer(buffer, 2147483648LL)), "2147483648");
    EXPECT_EQ(std::string(buffer, numtext::integer(buffer, INT64_MIN)), "-9223372036854775808");
}

TEST(NumberText, LeadingNumberReadsWhatStrtodReadsInTheCLocale) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1.5", 1.5},   {"2e-1", 0.2},  {"  4.5 inches", 4.5}, {"-", 0.0},     {"e", 0.0},
        {"", 0.0},      {"+7", 7.0},    {"-.25", -0.25},       {"3e", 3.0},    {"1,5", 1.0},
        {"300", 300.0}, {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}, {"1e-999", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(numtext::leadingNumber(c.text), c.value) << c.text;
}

// Six digits, the stream's default, has a fast path of its own: its hard
// cases, and the numbers of the pictures (floats from GL) in their millions.
TEST(NumberText, SixDigitsAreTheStreamsDefaultText) {
    std::vector<double> values = {0.0,     -0.0,     1.0,      0.05,     0.1,       0.99,     0.33,   100.0,
                                  700.0,   2700.0,   123456.0, 999999.0, 999999.5,  1e6,      1e-4,   1e-5,
                                  0.0001234567, 1.5e300, -2.5e-300, 5e-324, 3.4028234663852886e38,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 200000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        values.push_back(v);
        values.push_back(static_cast<double>(static_cast<float>(v)));  // what a float is written as
    }
    // Window coordinates and colours as GL gives them.
    for (int i = 0; i < 100000; ++i) values.push_back(static_cast<double>(static_cast<float>(i) / 37.0f));
    // Any bit pattern.
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t b = bits(random);
        double v;
        std::memcpy(&v, &b, sizeof v);
        values.push_back(v);
    }
    // Ties and near-ties of the sixth digit, and the neighbours of powers of
    // ten, where the rounding and the exponent are decided.
    for (int e = -20; e <= 20; ++e) {
        const double p = std::pow(10.0, e);
        for (double t : {1.0, 9.999995, 9.9999950000001, 1.000005, 1.2345650, 1.2345750, 5.0, 9.9999999}) {
            for (double v : {t * p, std::nextafter(t * p, 0.0), std::nextafter(t * p, 1e300)}) {
                values.push_back(v);
                values.push_back(-v);
            }
        }
    }
    // Floats whose sixth digit is followed by exactly a half: printf rounds
    // those to even.
    std::uniform_int_distribution<int> odd(0, 1 << 22);
    for (int j = 1; j <= 40; ++j) {
        for (int i = 0; i < 2000; ++i) {
            values.push_back(std::ldexp(2.0 * odd(random) + 1.0, -j));
        }
    }
    for (int k = 100000; k < 1000000; k += 7) values.push_back(k + 0.5);
    for (int k = 100000; k < 1000000; k += 7) values.push_back((k + 0.5) / 1024.0);
    // Every float bit pattern of a stride through the whole range.
    for (std::uint64_t b = 0; b < (std::uint64_t{1} << 32); b += 4099) {
        const auto b32 = static_cast<std::uint32_t>(b);
        float f;
        std::memcpy(&f, &b32, sizeof f);
        values.push_back(static_cast<double>(f));
    }
    for (std::int64_t n = 1000000; n < 1000000 + 20000; n += 1) {
        values.push_back(static_cast<double>(n * 10 + 5));  // seven digits and a five: an exact tie
        values.push_back((static_cast<double>(n) + 0.5) / 1e7);
    }
    for (const double v : values) ASSERT_EQ(general(v, 6), streamText(v, 6)) << std::hexfloat << v;
    EXPECT_EQ(general(std::nan(""), 6), streamText(std::nan(""), 6));
}

