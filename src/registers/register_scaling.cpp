#include "registers/register_scaling.h"

#include <cmath>

#include "registers/text_conversions.h"

namespace meter::registers {

namespace {

double tenTo(int decimals)
{
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    return scale;
}

} // namespace

std::optional<double> replyDecimals(int d, DecimalWord word)
{
    switch (d) {
    case 3:
        return remainderOf(word.high, 16);
    case 30:
        return floorToInt(word.high / 16.0);
    case 4:
        return word.low > 15 ? word.low - 16 : word.low;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> replyDecimalsText(int d, DecimalWord word)
{
    if (const auto decimals = replyDecimals(d, word))
        return numberToText(*decimals);
    return std::nullopt;
}

int decimalsOfEntry(std::string_view entry)
{
    for (int n = 0; n <= 3; ++n) {
        if (compareText(entry, intToText(n)) == 0)
            return n;
    }
    return -1;
}

int decimalsOfNumber(double decimals)
{
    // A negative zero would be written "-0", which is no entry.
    if (std::signbit(decimals))
        return -1;
    for (int n = 0; n <= 3; ++n) {
        if (decimals == n)
            return n;
    }
    return -1;
}

RegisterValue registerValue(int d, std::int32_t raw, DecimalWord word, int decimals)
{
    RegisterValue v;
    v.magnitude = raw;
    v.decimals = decimals;
    // Temperatures: bit 12 marks a value below zero.
    if (d == 5 || d == 6) {
        if (raw > 4095) {
            v.magnitude = std::int64_t{raw} - 4096;
            v.rewritten = true;
            v.prefix = "-";
        } else {
            v.prefix = "+";
        }
    }
    if (d == 4 && word.low > 15)
        v.prefix = "-";
    if (d == 20 || d == 21)
        v.minutesSeconds = true;
    // Forced current zeroing is stored offset by 100: 100 is no correction.
    if (d == 25) {
        v.rewritten = true;
        if (raw > 100) {
            v.magnitude = std::int64_t{raw} - 100;
            v.prefix = "+";
        } else {
            v.magnitude = 100 - std::int64_t{raw};
            v.prefix = "-";
        }
    }
    if (d == 24)
        v.prefix = "75mV";
    if (d == 26)
        v.prefix = "1A+";
    return v;
}

ScaledValue RegisterValue::scaled() const
{
    if (minutesSeconds || decimals < 0)
        return {0.0, -1};
    const double n = static_cast<double>(magnitude);
    return {(prefix == "-" ? -n : n) / tenTo(decimals), decimals};
}

std::string rawValueText(int hi, int lo)
{
    const double raw = static_cast<double>(hi) * 256 + lo;
    const std::string digits = toFixedText(raw, 0);
    const int length = textLength(digits);
    return length > 0 && length < 5 ? concatText(std::string(static_cast<std::size_t>(5 - length), '0'), digits)
                                    : digits;
}

namespace {

// Minutes of a time, as the row's text starts with them.
double minutesOf(const RegisterValue& v)
{
    return static_cast<double>(static_cast<std::int32_t>(truncToInt(static_cast<double>(v.magnitude) / 60.0)));
}

// The number before scaling as the row writes it with no decimals: the raw
// value keeps column 0's padding.
std::string unscaledText(const RegisterValue& v, std::string_view caption, std::string_view minutesWord)
{
    const double n = static_cast<double>(v.magnitude);
    if (v.minutesSeconds)
        return concatText(numberToText(minutesOf(v)), minutesWord, numberToText(remainderOf(n, 60)));
    return v.rewritten ? numberToText(n) : std::string(caption);
}

} // namespace

std::string columnOneText(const RegisterValue& v, std::string_view caption, std::string_view unit,
                          std::string_view minutesWord)
{
    if (v.decimals < 0)
        return {}; // an entry the table cannot show leaves column 1 empty
    if (v.decimals == 0)
        return concatText(v.prefix, unscaledText(v, caption, minutesWord), unit);
    // A time given decimals scales its minutes: they are the number its text starts with.
    if (v.minutesSeconds)
        return concatText(v.prefix, formatScaled({minutesOf(v) / tenTo(v.decimals), v.decimals}), unit);
    // The sign travels inside the number, so the text is the recorded value's.
    const std::string_view lead = v.prefix == "-" ? std::string_view() : v.prefix;
    return concatText(lead, formatScaled(v.scaled()), unit);
}

ScaledValue powerOf(const ScaledValue& volts, const ScaledValue& amperes)
{
    const double v = volts.known() ? volts.value : 0.0;
    const double a = amperes.known() ? amperes.value : 0.0;
    // Rounded as the panel writes it, so that the recorded figure is the shown one.
    const double shown = roundedTo(v * a, 3);
    // Below 10^10 the figure has at most 13 digits, all of which its text
    // keeps; beyond (only a number typed into the table gets there) the text
    // written with 13 significant digits is the figure.
    if (std::fabs(shown) < 1e10)
        return {shown, 3};
    return {textToNumber(toFixedText(v * a, 3)), 3};
}

} // namespace meter::registers
