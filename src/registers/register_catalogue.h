#pragma once

#include <string>

#include "registers/text_conversions.h"
#include "registers/text_language.h"

namespace meter::registers {

/// Remark, unit, decimal places and write maximum of each holding register,
/// entries numbered from 1 (entry b is register b - 1). Only the decimals
/// change after loading: the decoder writes entries 4, 5 and 31 from the
/// meter's own decimal-place register. Units, remarks and the minutes word
/// follow the language; decimals and maxima are the same in every language.
class RegisterCatalogue {
public:
    static constexpr int kEntries = 35;

    void loadCatalogue(std::string_view decimalsText, std::string_view unitsText, std::string_view remarksText,
                       std::string_view maximaText);
    /// The design-time texts of catalogue_texts.h, in Chinese.
    void loadDefaults();
    /// A catalogue with those texts loaded, never changed: what a decoder's
    /// copy starts from and what the fixed decimals are read from.
    static const RegisterCatalogue& defaults();
    /// The design-time units and remarks of `language`; the decimals as they are.
    void setLanguage(TextLanguage language);
    TextLanguage language() const { return m_language; }

    const std::string& decimalsOf(int b) const;
    const std::string& unitOf(int b) const;
    const std::string& remarkOf(int b) const;
    const std::string& maximumOf(int b) const;
    /// What stands between the minutes and the seconds of a time.
    std::string_view minutesWord() const;
    void setDecimals(int b, std::string text);
    /// Moves on with every change of a text the catalogue holds, so that what
    /// was worked out from it can tell it is out of date.
    unsigned revision() const { return m_revision; }

private:
    TextList m_decimals, m_units, m_remarks, m_maxima;
    TextLanguage m_language = TextLanguage::Chinese;
    unsigned m_revision = 0;
};

} // namespace meter::registers
