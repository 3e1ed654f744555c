#pragma once

#include <optional>

#include <QString>
#include <QTranslator>

#include "registers/text_language.h"

namespace meter::language {

/// Puts the application into one language by installing its translators: the
/// program's own English translation, and Qt's own texts for the standard
/// dialogs and menus. The source texts are Chinese, so Chinese needs only
/// Qt's Chinese. Installing or removing a translator sends every widget a
/// LanguageChange, on which it rebuilds its texts.
class LanguageSwitcher {
public:
    /// The settings key of the chosen language, in a group of its own.
    static constexpr const char* kSetting = "ui/language";

    LanguageSwitcher() = default;
    ~LanguageSwitcher();
    LanguageSwitcher(const LanguageSwitcher&) = delete;
    LanguageSwitcher& operator=(const LanguageSwitcher&) = delete;

    /// "zh" and "en", as --lang and the settings file write them.
    static std::optional<registers::TextLanguage> fromCode(const QString& code);
    static QString code(registers::TextLanguage language);

    /// False, and the language as it was, when the program's translation
    /// cannot be loaded. Qt's own translation is a bonus: without it the
    /// standard dialogs stay in English.
    bool setLanguage(registers::TextLanguage language);
    registers::TextLanguage language() const { return m_language; }

private:
    void removeTranslators();

    QTranslator m_program;
    QTranslator m_qt;
    bool m_programInstalled = false;
    bool m_qtInstalled = false;
    registers::TextLanguage m_language = registers::TextLanguage::Chinese;
};

} // namespace meter::language
