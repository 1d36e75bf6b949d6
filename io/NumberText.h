#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Numbers as text for the writers, without streams or locales.
//
// Both functions write into [out, out + kNumberTextMax) and return the end of
// what they wrote; no terminating zero.
namespace numtext {

// Enough for any double in the forms below and for any 64-bit integer.
inline constexpr std::size_t kNumberTextMax = 32;

// The general format with `precision` significant digits (1 to 17): the text
// printf("%.*g", precision, value) and a standard stream with that precision
// and the default float field give, in the C locale. Plain or exponent
// notation as the value requires, no trailing zeros.
char* general(char* out, double value, int precision);

// The general format with the smallest precision of at least six whose text
// reads back as the same double: values that six digits hold exactly come
// out as the stream's default prints them ("0.5", "-2", "1e-07"), others with
// as many digits as they need (at most 17). Infinities and NaNs are written
// as the general format writes them.
char* roundTrip(char* out, double value);

// Plain decimal.
char* integer(char* out, std::int64_t value);

// What the C library's strtod reads from the start of `text`, in the C
// locale whatever the program's locale is: leading white space skipped, a
// sign, digits, '.' as the decimal point and an exponent; reading stops at
// the first character that does not fit, and 0 comes back when nothing
// converts. Too large a value gives an infinity, too small zero.
double leadingNumber(std::string_view text);

}  // namespace numtext
