#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "registers/scaled_value.h"

namespace meter::registers {

// How each register reads: one numeric scaling behind the table's column 1,
// the panels' power and the recorded values, so that they cannot drift apart.
// The reading takes its numbers from it; the table writes its texts from it.

/// Register 0x0002 of the reply, split as the meter packs it: the high byte
/// holds the voltage decimals (low nibble for 0x0003, high nibble for 0x001E),
/// the low byte the current's sign (16 and up means negative) and decimals.
struct DecimalWord {
    int high = 0;
    int low = 0;
};

/// The decimals number that the reply itself sets for register d (0x0003,
/// 0x0004 and 0x001E); none for the others.
std::optional<double> replyDecimals(int d, DecimalWord word);
/// The same as the catalogue stores it.
std::optional<std::string> replyDecimalsText(int d, DecimalWord word);

/// Decimals 0 to 3 from a catalogue entry; -1 for any other entry.
int decimalsOfEntry(std::string_view entry);
/// Decimals 0 to 3 from the number a reply sets, as its text would read as
/// an entry; -1 for any other number.
int decimalsOfNumber(double decimals);

/// Register d of a reply as a number, before it is written anywhere.
struct RegisterValue {
    /// The number shown, without its sign.
    std::int64_t magnitude = 0;
    /// Text in front of the number: "-" for a negative value, "+", "75mV", "1A+".
    std::string_view prefix; // always a literal
    /// The number is no longer the raw value (a sign taken out, an offset
    /// removed), so it is written as it is rather than padded like column 0.
    bool rewritten = false;
    /// Shown as minutes and seconds rather than as one number.
    bool minutesSeconds = false;
    /// Decimals 0 to 3; -1 when the register's entry gives none.
    int decimals = -1;

    /// The signed number a row shows, with its decimals; unknown when the row
    /// shows none, and for the minutes-and-seconds rows.
    ScaledValue scaled() const;
};

/// `raw` is the register's value as column 0 holds it, `word` the reply's
/// decimal word, `decimals` the register's decimals (decimalsOfEntry or
/// decimalsOfNumber).
RegisterValue registerValue(int d, std::int32_t raw, DecimalWord word, int decimals);

/// Column 0 of the row: the raw value, padded to five digits.
std::string rawValueText(int hi, int lo);

/// Column 1 of the row: prefix, number and unit. `caption` is column 0's
/// text, `minutesWord` what stands between the minutes and the seconds.
std::string columnOneText(const RegisterValue& v, std::string_view caption, std::string_view unit,
                          std::string_view minutesWord);

/// Voltage times current as the panel shows it: 3 decimals. An unknown
/// voltage or current counts as 0, as an empty table cell does.
ScaledValue powerOf(const ScaledValue& volts, const ScaledValue& amperes);

} // namespace meter::registers
