#pragma once

#include <array>

#include <QGroupBox>

#include "registers/channel_panel.h"
#include "widgets/value_field.h"

class QCheckBox;
class QLabel;

namespace meter::console {

/// One meter's panel (`分组框1` to `分组框3`): a check box over the group's
/// title that puts the meter into the polling rotation, a seven-line caption
/// and seven fields for voltage, current, power, charge, energy, temperature
/// and elapsed time. Nothing writes the elapsed time, so it is always drawn as
/// stale; the other six are while their values are not fresh.
class ChannelPanelView : public QGroupBox, public registers::ChannelPanel {
    Q_OBJECT

public:
    static constexpr int kLines = 7;

    /// `channel` is 1, 2 or 3, the meter's address.
    explicit ChannelPanelView(int channel, QWidget* parent = nullptr);

    void showValues(const registers::PanelValues& values) override;

    /// Grey text for values that no recent reply brought.
    void setStale(bool stale);
    bool isStale() const { return m_stale; }

    /// The meter missed so many replies in a row that it is read only now and
    /// then: the title says so, beside the meter's name.
    void setOffline(bool offline);
    bool isOffline() const { return m_offline; }
    /// A red field for a value past an alarm's limit.
    void setAlarmed(int line, bool alarmed);
    bool isAlarmed(int line) const { return m_alarmed[static_cast<std::size_t>(line)]; }

    bool isTicked() const;
    QCheckBox* checkBox() const { return m_checkBox; }
    widgets::ValueField* field(int line) const { return m_fields[static_cast<std::size_t>(line)]; }
    /// The seven line captions, one a line.
    QLabel* lineLabel() const { return m_lineLabel; }

protected:
    /// The frame with the gap for the title, but not the title itself: the
    /// check box shows it.
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void showStaleness();

    int m_channel = 1;
    QCheckBox* m_checkBox = nullptr;
    QLabel* m_lineLabel = nullptr;
    std::array<widgets::ValueField*, kLines> m_fields{};
    bool m_stale = false;
    bool m_offline = false;
    std::array<bool, kLines> m_alarmed{};
};

} // namespace meter::console
