#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "registers/scaled_value.h"

namespace meter::registers {

// How each register reads: the one set of rules behind the table's column 1,
// the panels' power and the recorded values, so that they cannot drift apart.

/// Register 0x0002 of the reply, split as the meter packs it: the high byte
/// holds the voltage decimals (low nibble for 0x0003, high nibble for 0x001E),
/// the low byte the current's sign (16 and up means negative) and decimals.
struct DecimalWord {
    int high = 0;
    int low = 0;
};

/// The decimals entry that the reply itself sets for register d (0x0003,
/// 0x0004 and 0x001E), as the catalogue stores it; none for the others.
std::optional<std::string> replyDecimalsText(int d, DecimalWord word);

/// Register d of a reply, taken apart for display.
struct ScaledRegister {
    /// The raw value, padded to five digits: column 0.
    std::string caption;
    /// Text in front of the number: "-" for a negative value, "+", "75mV", "1A+".
    std::string_view prefix; // always a literal
    /// The value before scaling as the table writes it with no decimals.
    std::string valueText;
    /// Decimals 0 to 3 from the catalogue entry; -1 for any other entry.
    int decimals = -1;
    /// Shown as minutes and seconds rather than as one number.
    bool minutesSeconds = false;
};

/// `hi` and `lo` are the register's two bytes, `word` the reply's decimal
/// word; `decimalsEntry` the catalogue's decimals for the register after
/// replyDecimalsText has been applied; `minutesWord` what stands between the
/// minutes and the seconds of a time.
ScaledRegister scaleRegister(int d, int hi, int lo, DecimalWord word, std::string_view decimalsEntry,
                             std::string_view minutesWord);

/// The signed number a row shows, with its decimals; unknown when the row
/// shows none, and for the minutes-and-seconds rows.
ScaledValue scaledValueOf(const ScaledRegister& r);

/// Column 1 of the row: prefix, number and unit.
std::string columnOneText(const ScaledRegister& r, std::string_view unit);

/// Voltage times current as the panel shows it: 3 decimals. An unknown
/// voltage or current counts as 0, as an empty table cell does.
ScaledValue powerOf(const ScaledValue& volts, const ScaledValue& amperes);

} // namespace meter::registers
