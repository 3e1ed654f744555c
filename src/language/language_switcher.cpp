/*
 * Keeps at most two translators installed in the application, one for the program and one for Qt,
 * and swaps them when the language changes. The two flags record which are installed, so that
 * removal touches only those.
 */
#include "language/language_switcher.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace meter::language {

namespace {

// Built into the program, so that it needs no file beside it wherever it is installed.
constexpr const char* kEnglishTranslation = ":/i18n/meter_console_en.qm";

} // namespace

LanguageSwitcher::~LanguageSwitcher()
{
    removeTranslators();
}

std::optional<registers::TextLanguage> LanguageSwitcher::fromCode(const QString& code)
{
    // Case and surrounding blanks do not matter: " EN " is English. Longer codes such as "en_US"
    // give nothing.
    const QString lower = code.trimmed().toLower();
    if (lower == QLatin1String("zh"))
        return registers::TextLanguage::Chinese;
    if (lower == QLatin1String("en"))
        return registers::TextLanguage::English;
    return std::nullopt;
}

QString LanguageSwitcher::code(registers::TextLanguage language)
{
    return language == registers::TextLanguage::English ? QStringLiteral("en") : QStringLiteral("zh");
}

bool LanguageSwitcher::setLanguage(registers::TextLanguage language)
{
    // Loaded before anything is removed, so that a failure returns with the flags and m_language
    // unchanged.
    if (language == registers::TextLanguage::English && !m_program.load(QString::fromLatin1(kEnglishTranslation)))
        return false;
    // The old language goes first; otherwise English would stay installed after a switch to
    // Chinese.
    removeTranslators();
    if (language == registers::TextLanguage::English)
        m_programInstalled = QCoreApplication::installTranslator(&m_program);
    // Qt's source texts are English: only Chinese needs Qt's translation.
    if (language == registers::TextLanguage::Chinese
        && m_qt.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        m_qtInstalled = QCoreApplication::installTranslator(&m_qt);
    m_language = language;
    return true;
}

void LanguageSwitcher::removeTranslators()
{
    if (m_programInstalled)
        QCoreApplication::removeTranslator(&m_program);
    if (m_qtInstalled)
        QCoreApplication::removeTranslator(&m_qt);
    // Cleared so that a second call, such as the destructor's, removes nothing twice.
    m_programInstalled = m_qtInstalled = false;
}

} // namespace meter::language
