#pragma once

#include <string>

namespace meter::registers {

/// A value as the meter reports it: the number and the decimals it carries, so
/// that writing it back gives the text the register table shows.
struct ScaledValue {
    double value = 0.0;
    /// Negative when the reply gives the register decimals the table cannot
    /// show (its column 1 stays empty): there is no number then.
    int decimals = 0;

    bool known() const { return decimals >= 0; }
    bool operator==(const ScaledValue&) const = default;
};

/// The value with its decimals, '.' as the point whatever the locale, a
/// negative zero keeping its sign ("-0.000", as the table shows a negative
/// current of 0); the empty text when the value is not known.
std::string formatScaled(const ScaledValue& v);

} // namespace meter::registers
