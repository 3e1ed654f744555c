#include "registers/register_scaling.h"

#include "registers/text_conversions.h"

namespace meter::registers {

namespace {

// The number the row's text starts from, signed by its prefix, with no decimals.
double unscaledNumber(const ScaledRegister& r)
{
    const double n = textToInt(r.valueText);
    return r.prefix == "-" ? -n : n;
}

ScaledValue signedValue(const ScaledRegister& r)
{
    double scale = 1.0;
    for (int i = 0; i < r.decimals; ++i)
        scale *= 10.0;
    return {unscaledNumber(r) / scale, r.decimals};
}

} // namespace

std::optional<std::string> replyDecimalsText(int d, DecimalWord word)
{
    switch (d) {
    case 3:
        return numberToText(remainderOf(word.high, 16));
    case 30:
        return intToText(floorToInt(word.high / 16.0));
    case 4:
        return word.low > 15 ? numberToText(word.low - 16) : intToText(word.low);
    default:
        return std::nullopt;
    }
}

ScaledRegister scaleRegister(int d, int hi, int lo, DecimalWord word, std::string_view decimalsEntry,
                             std::string_view minutesWord)
{
    ScaledRegister r;
    const double raw = static_cast<double>(hi) * 256 + lo;
    const std::string digits = toFixedText(raw, 0);
    const int length = textLength(digits);
    r.caption = length > 0 && length < 5 ? concatText(std::string(static_cast<std::size_t>(5 - length), '0'), digits)
                                          : digits;
    r.valueText = r.caption;

    // Temperatures: bit 12 marks a value below zero.
    if (d == 5 || d == 6) {
        const int n = textToInt(r.valueText);
        if (n > 4095) {
            r.valueText = numberToText(n - 4096);
            r.prefix = "-";
        } else {
            r.prefix = "+";
        }
    }
    if (d == 4 && word.low > 15)
        r.prefix = "-";
    // Times in seconds, shown as minutes and seconds.
    if (d == 20 || d == 21) {
        const int v = textToInt(r.valueText);
        r.valueText = concatText(intToText(static_cast<std::int32_t>(truncToInt(v / 60.0))), minutesWord,
                                 numberToText(remainderOf(v, 60)));
        r.minutesSeconds = true;
    }
    // Forced current zeroing is stored offset by 100: 100 is no correction.
    if (d == 25) {
        const int n = textToInt(r.valueText);
        if (n > 100) {
            r.valueText = numberToText(n - 100);
            r.prefix = "+";
        } else {
            r.valueText = numberToText(100 - n);
            r.prefix = "-";
        }
    }
    if (d == 24)
        r.prefix = "75mV";
    if (d == 26)
        r.prefix = "1A+";

    if (compareText(decimalsEntry, "0") == 0)
        r.decimals = 0;
    else if (compareText(decimalsEntry, "1") == 0)
        r.decimals = 1;
    else if (compareText(decimalsEntry, "2") == 0)
        r.decimals = 2;
    else if (compareText(decimalsEntry, "3") == 0)
        r.decimals = 3;
    return r;
}

ScaledValue scaledValueOf(const ScaledRegister& r)
{
    if (r.minutesSeconds || r.decimals < 0)
        return {0.0, -1};
    return signedValue(r);
}

std::string columnOneText(const ScaledRegister& r, std::string_view unit)
{
    if (r.decimals < 0)
        return {}; // an entry the table cannot show leaves column 1 empty
    if (r.decimals == 0)
        return concatText(r.prefix, r.valueText, unit);
    // The sign travels inside the number, so the text is the recorded value's.
    const std::string_view lead = r.prefix == "-" ? std::string_view() : std::string_view(r.prefix);
    return concatText(lead, formatScaled(signedValue(r)), unit);
}

ScaledValue powerOf(const ScaledValue& volts, const ScaledValue& amperes)
{
    const double v = volts.known() ? volts.value : 0.0;
    const double a = amperes.known() ? amperes.value : 0.0;
    // Rounded as the panel writes it, so that the recorded figure is the shown one.
    return {textToNumber(toFixedText(v * a, 3)), 3};
}

} // namespace meter::registers
