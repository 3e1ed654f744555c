#pragma once

#include <array>

#include <QString>

class QCheckBox;
class QLineEdit;
namespace meter::settings { class SettingsStore; }

namespace meter::console {

/// The auto-refresh interval text and the three channel ticks, remembered
/// between runs in the store's `ui` group. The auto-refresh box itself is not
/// remembered and starts unticked: restored ticks only choose which meters a
/// read goes to, so nothing polls until the operator asks for it.
class OperatorChoices {
public:
    static constexpr int kChannels = 3;

    OperatorChoices(settings::SettingsStore& store, QLineEdit& interval, std::array<QCheckBox*, kChannels> ticks);

    /// Puts the stored choices into the controls, then stores each later change.
    void restoreAndFollow();

    /// "13": the numbers of the ticked channels, in order.
    static QString ticksText(const std::array<bool, kChannels>& ticked);
    static std::array<bool, kChannels> ticksFromText(const QString& text);

private:
    void saveTicks();

    settings::SettingsStore& m_store;
    QLineEdit& m_interval;
    std::array<QCheckBox*, kChannels> m_ticks;
};

} // namespace meter::console
