/*
 * Reads numbers from text and converts doubles and sums to 16- and 32-bit integers. val accepts
 * the longest leading number after blanks and gives 0 when there is none, while isNumber requires
 * the whole trimmed text to be one number. Both accept d or D as an exponent marker. Conversions
 * round ties to even, and any result outside the target range raises kOverflow.
 */
#include "Numbers.h"

#include "VbError.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace varkel::platform {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the leading number of `s` (after blanks), or 0 when there is none.
size_t numberLength(std::string_view s) {
    size_t i = 0;
    // Digits are counted across the integer and fraction parts together, so "5", ".5" and "5." are
    // numbers but "+." is not.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // The exponent is taken only when a digit follows it: "12e" has length 2, while "1.5d3" has
    // length 5.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

}  // namespace

double val(std::string_view text) {
    const std::string_view s = skipBlanks(text);
    const size_t n = numberLength(s);
    // Text with no leading number, such as "" or "abc", gives 0.0.
    if (n == 0) return 0.0;
    std::string number(s.substr(0, n));
    // strtod does not know the d marker, so "1.5D2" becomes "1.5e2" and gives 150.
    for (auto& c : number)
        if (c == 'd' || c == 'D') c = 'e';
    return std::strtod(number.c_str(), nullptr);
}

bool isNumber(std::string_view text) {
    std::string_view s = skipBlanks(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // Trailing spaces and tabs are trimmed as well, so "  12 " counts as a number but "12a" does
    // not.
    return !s.empty() && numberLength(s) == s.size();
}

double roundHalfEven(double value) { return std::nearbyint(value); }

int16_t toInteger(double value) {
    const double r = roundHalfEven(value);
    // The negated test also catches NaN, because every comparison with NaN is false. Rounding
    // happens first, so 32767.4 gives 32767 but 32767.5 rounds to 32768 and overflows.
    if (!(r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max())) raise(kOverflow);
    return static_cast<int16_t>(r);
}

int32_t toLong(double value) {
    const double r = roundHalfEven(value);
    if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) raise(kOverflow);
    return static_cast<int32_t>(r);
}

int16_t addInteger(int32_t a, int32_t b) {
    // The sum is formed in the wider type before the range check: 30000 + 30000 = 60000, which
    // exceeds 32767 and raises.
    const int32_t sum = a + b;
    if (sum < std::numeric_limits<int16_t>::min() || sum > std::numeric_limits<int16_t>::max()) raise(kOverflow);
    return static_cast<int16_t>(sum);
}

int32_t addLong(int64_t a, int64_t b) {
    // Works like addInteger one size up, with a 64-bit sum checked against the 32-bit range.
    const int64_t sum = a + b;
    if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max()) raise(kOverflow);
    return static_cast<int32_t>(sum);
}

}  // namespace varkel::platform
