/*
 * Splits the joined texts into lists and hands out their entries by number, counted from 1. A
 * load, a language switch or a changed decimal moves the revision, by which the decoder tells that
 * a row it keeps is out of date. The getters return references into the lists, so a reference must
 * not be held across a load or a language switch.
 */
#include "registers/register_catalogue.h"

#include <utility>

#include "registers/catalogue_texts.h"

namespace meter::registers {

namespace {

// Entries 0 and 36 of a 35-entry list both give the empty text, which is static because a
// reference to it is returned.
const std::string& entryOf(const TextList& list, int b)
{
    static const std::string kNone;
    if (b < 1 || b > static_cast<int>(list.size()))
        return kNone;
    return list[static_cast<std::size_t>(b - 1)];
}

} // namespace

void RegisterCatalogue::loadCatalogue(std::string_view decimalsText, std::string_view unitsText,
                                      std::string_view remarksText, std::string_view maximaText)
{
    m_decimals = splitText(decimalsText, "//");
    m_units = splitText(unitsText, "//");
    m_remarks = splitText(remarksText, "//");
    m_maxima = splitText(maximaText, "//");
    ++m_revision;
}

void RegisterCatalogue::loadDefaults()
{
    loadCatalogue(kDecimalsText, kUnitsText, kRemarksText, kMaximaText);
    // loadCatalogue() leaves the language alone, so it is set here to match the Chinese texts.
    m_language = TextLanguage::Chinese;
}

void RegisterCatalogue::setLanguage(TextLanguage language)
{
    const bool english = language == TextLanguage::English;
    m_units = splitText(english ? kUnitsTextEnglish : kUnitsText, "//");
    m_remarks = splitText(english ? kRemarksTextEnglish : kRemarksText, "//");
    m_language = language;
    ++m_revision;
}

std::string_view RegisterCatalogue::minutesWord() const
{
    return m_language == TextLanguage::English ? kMinutesWordEnglish : kMinutesWord;
}

const RegisterCatalogue& RegisterCatalogue::defaults()
{
    static const RegisterCatalogue catalogue = [] {
        RegisterCatalogue c;
        c.loadDefaults();
        return c;
    }();
    return catalogue;
}

const std::string& RegisterCatalogue::decimalsOf(int b) const
{
    return entryOf(m_decimals, b);
}

const std::string& RegisterCatalogue::unitOf(int b) const
{
    return entryOf(m_units, b);
}

const std::string& RegisterCatalogue::remarkOf(int b) const
{
    return entryOf(m_remarks, b);
}

const std::string& RegisterCatalogue::maximumOf(int b) const
{
    return entryOf(m_maxima, b);
}

void RegisterCatalogue::setDecimals(int b, std::string text)
{
    if (b < 1 || b > static_cast<int>(m_decimals.size()))
        return;
    std::string& decimals = m_decimals[static_cast<std::size_t>(b - 1)];
    // The decoder sets the same decimals on every reply.
    if (decimals == text)
        return;
    decimals = std::move(text);
    // Moved only by a real change: moving it on every reply would make the decoder format its rows
    // afresh each time.
    ++m_revision;
}

} // namespace meter::registers
