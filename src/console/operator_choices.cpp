/*
 * Loads the interval text and the channel ticks from the settings store into the controls, then
 * writes later changes back, whether typed or set by code. The ticks are stored as a string of
 * channel digits.
 */
#include "console/operator_choices.h"

#include <QCheckBox>
#include <QLineEdit>

#include "settings/settings_store.h"

namespace meter::console {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

OperatorChoices::OperatorChoices(settings::SettingsStore& store, QLineEdit& interval, std::array<QCheckBox*, kChannels> ticks)
    : m_store(store), m_interval(interval), m_ticks(ticks)
{
}

void OperatorChoices::restoreAndFollow()
{
    // An empty text cannot be told from a missing one: the box keeps its "3".
    const QString interval = m_store.readSetting(key(settings::SettingsStore::kIntervalSetting));
    if (!interval.isEmpty())
        m_interval.setText(interval);
    const auto ticked = ticksFromText(m_store.readSetting(key(settings::SettingsStore::kPanelTicksSetting)));
    for (std::size_t i = 0; i < m_ticks.size(); ++i)
        m_ticks[i]->setChecked(ticked[i]);

    // Connected after the restore: otherwise ticking the first box would save the ticks while the
    // others still show their old state. The connections end with the controls, not with this
    // object, so it must live as long as they can signal.
    QObject::connect(&m_interval, &QLineEdit::textChanged, &m_interval, [this](const QString& text) {
        m_store.writeSetting(key(settings::SettingsStore::kIntervalSetting), text);
    });
    for (QCheckBox* box : m_ticks)
        QObject::connect(box, &QCheckBox::toggled, box, [this] { saveTicks(); });
}

void OperatorChoices::saveTicks()
{
    std::array<bool, kChannels> ticked{};
    for (std::size_t i = 0; i < m_ticks.size(); ++i)
        ticked[i] = m_ticks[i]->isChecked();
    m_store.writeSetting(key(settings::SettingsStore::kPanelTicksSetting), ticksText(ticked));
}

QString OperatorChoices::ticksText(const std::array<bool, kChannels>& ticked)
{
    QString text;
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        if (ticked[i])
            text += QChar(u'1' + static_cast<char16_t>(i));
    }
    return text;
}

// Each digit is looked for anywhere in the text, so order, repeats and other characters do not
// matter: "3x1" ticks channels 1 and 3, and an empty text ticks none.
std::array<bool, OperatorChoices::kChannels> OperatorChoices::ticksFromText(const QString& text)
{
    std::array<bool, kChannels> ticked{};
    for (std::size_t i = 0; i < ticked.size(); ++i)
        ticked[i] = text.contains(QChar(u'1' + static_cast<char16_t>(i)));
    return ticked;
}

} // namespace meter::console
