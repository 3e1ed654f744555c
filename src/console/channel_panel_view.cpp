/*
 * Shows one meter channel as a group box with a check box for its title, one label holding the
 * line captions, and a column of value fields. The constructor picks the channel's row from the
 * constant tables and builds the widgets; later calls only change texts and colours. Staleness is
 * drawn with the fields' text colour and alarms with their background, so the two can change in
 * any order without erasing each other. Caption and tool tip texts are all set in retranslateUi(),
 * which runs at construction, on a language change and when the offline state flips.
 */
#include "console/channel_panel_view.h"

#include <algorithm>

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

#include "operation/meter_presence.h"
#include "console/form_places.h"
#include "widgets/stale_colour.h"

namespace meter::console {

namespace {

// The values index m_fields, the caption and tip tables and form::panelField(), so all of them
// must keep this order. kElapsed has to stay last: showStaleness() loops from kVoltage to
// kTemperature and thereby leaves it out.
enum Line { kVoltage, kCurrent, kPower, kCharge, kEnergy, kTemperature, kElapsed };


// What differs from one channel to the next; the rest of the panel is common to all.
struct ChannelLayout {
    const char* caption;
    const char* labelName;
    std::array<int, ChannelPanelView::kLines> fieldNumbers; // 编辑框N, line by line
    const char* temperature;
};

// Entry channel - 1 belongs to a channel. The field numbers run upwards for channel 1 but
// downwards for 2 and 3: the voltage field of channel 2 is 编辑框14 and its last line 编辑框8.
constexpr std::array<ChannelLayout, registers::kChannelCount> kChannels{{
    {QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "[1]输入"), "标签1", {1, 2, 3, 4, 5, 6, 7}, "+23.5C"},
    {QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "[2]输出"), "标签3", {14, 13, 12, 11, 10, 9, 8}, "+25.8C"},
    {QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "[3]负载"), "标签4", {21, 20, 19, 18, 17, 16, 15}, "+32.7C"},
}};

// Only marked for translation here; tr() looks them up at run time, so the context written in each
// entry must stay the class's full name or the lookup misses.
constexpr std::array<const char*, ChannelPanelView::kLines> kLineCaptions{
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "电压："), QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "电流："),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "功率："), QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "电量："),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "电能："), QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "温度："),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "计时："),
};

constexpr std::array<const char*, ChannelPanelView::kLines> kLineTips{
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "电压，来自寄存器 0003H"),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "电流，来自寄存器 0004H，负值为放电"),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "功率：由上面显示的电压和电流算出"),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "剩余电量，来自寄存器 0007H"),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "已耗电能，来自寄存器 0008H"),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "温度，来自寄存器 0005H"),
    QT_TRANSLATE_NOOP("meter::console::ChannelPanelView", "计时：本程序不写入此栏"),
};

/// A label whose lines sit beside the fields, one field pitch apart.
class LineLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Takes each line's place from the field beside it, so captions follow the fields if the
    // form's geometry changes.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QStringList lines = text().split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QRect field = form::panelField(i);
            // panelField() is in the panel's coordinates and painting is in the label's, hence the
            // subtraction of y(). This holds only while label and fields share a parent.
            const QRect band(0, field.top() - y(), width(), field.height());
            // The fields overlap the label's right edge: a field that changes
            // repaints a strip of one line, not all seven.
            if (band.intersects(event->rect()))
                painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        }
    }
};

} // namespace

// `channel` counts from 1 to registers::kChannelCount and is used unchecked as a table index.
ChannelPanelView::ChannelPanelView(int channel, QWidget* parent) : QGroupBox(parent)
{
    const ChannelLayout& layout = kChannels[static_cast<std::size_t>(channel - 1)];
    m_channel = channel;
    setObjectName(QStringLiteral("分组框%1").arg(channel));

    m_checkBox = new QCheckBox(this);
    m_checkBox->setObjectName(QStringLiteral("选择框%1").arg(channel));
    m_checkBox->setGeometry(form::kPanelCheckBoxes[static_cast<std::size_t>(channel - 1)]);

    auto* label = new LineLabel(this);
    m_lineLabel = label;
    label->setObjectName(QString::fromUtf8(layout.labelName));
    label->setGeometry(form::kPanelLabel);

    const std::array<const char*, kLines> designTexts{
        "09.999V", "009.99A", "99.890W", "00.00Ah", "000.0Wh", layout.temperature, "0:00:00:00",
    };
    for (int line = 0; line < kLines; ++line) {
        const auto i = static_cast<std::size_t>(line);
        auto* field = new widgets::ValueField(QString::fromUtf8(designTexts[i]), this);
        field->setObjectName(QStringLiteral("编辑框%1").arg(layout.fieldNumbers[i]));
        field->setGeometry(form::panelField(line));
        m_fields[i] = field;
    }
    // Fields above the label in the stacking order, as they are placed.
    label->lower();
    // Needs m_channel, the check box, the label and all fields to be set already.
    retranslateUi();
    // The design-time texts are not values.
    m_stale = true;
    // Called directly, since setStale() does nothing when the flag already has the value passed.
    showStaleness();
    // Coloured once and for good: neither showStaleness() nor showValues() touches this field.
    QPalette never = m_fields[kElapsed]->palette();
    never.setColor(QPalette::Text, widgets::staleTextColour());
    m_fields[kElapsed]->setPalette(never);
}

void ChannelPanelView::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    showStaleness();
}

void ChannelPanelView::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    m_offline = offline;
    // The offline state shows only in the check box's text and tool tip, which are rebuilt there.
    retranslateUi();
}

void ChannelPanelView::setAlarmed(int line, bool alarmed)
{
    // The range is tested before the array is read; a line outside it is ignored.
    if (line < 0 || line >= kLines || m_alarmed[static_cast<std::size_t>(line)] == alarmed)
        return;
    m_alarmed[static_cast<std::size_t>(line)] = alarmed;
    widgets::ValueField* field = m_fields[static_cast<std::size_t>(line)];
    QPalette colours = field->palette();
    // The normal background comes from the panel's own palette, because the field's copy may still
    // hold the alarm colour.
    colours.setColor(QPalette::Base, alarmed ? QColor(0xff, 0xb0, 0xb0) : palette().color(QPalette::Base));
    field->setPalette(colours);
}

void ChannelPanelView::showStaleness()
{
    for (int line = kVoltage; line <= kTemperature; ++line) {
        widgets::ValueField* field = m_fields[static_cast<std::size_t>(line)];
        // Starts from the field's current palette so that an alarm background survives.
        QPalette colours = field->palette();
        colours.setColor(QPalette::Text, m_stale ? widgets::staleTextColour() : palette().color(QPalette::Text));
        field->setPalette(colours);
    }
}

void ChannelPanelView::retranslateUi()
{
    const QString caption = tr(kChannels[static_cast<std::size_t>(m_channel - 1)].caption);
    setTitle(caption);
    // Sets the tip afresh each time, so the offline text appended below never piles up over
    // repeated calls.
    m_checkBox->setToolTip(tr("勾选后，自动刷新和手动读取时轮流读取地址 %1 的仪表").arg(m_channel));
    if (m_offline) {
        m_checkBox->setText(tr("%1（离线）").arg(caption));
        m_checkBox->setToolTip(m_checkBox->toolTip() + QLatin1Char('\n')
                               + tr("连续多次没有应答：每 %1 秒试读一次，其他仪表照常轮流读取")
                                     .arg(operation::MeterPresence::kOfflineRetry.count()));
    } else {
        m_checkBox->setText(caption);
    }
    // The title's room grows with it, and goes back to the design's.
    m_checkBox->resize(std::max(form::kPanelCheckBoxes[static_cast<std::size_t>(m_channel - 1)].width(), m_checkBox->sizeHint().width()),
                      m_checkBox->height());
    QStringList captions;
    for (const char* line : kLineCaptions)
        captions << tr(line);
    // One caption per line, in Line order; LineLabel splits the text at the same character to
    // place each beside its field.
    m_lineLabel->setText(captions.join(QLatin1Char('\n')));
    for (int line = 0; line < kLines; ++line)
        m_fields[static_cast<std::size_t>(line)]->setToolTip(tr(kLineTips[static_cast<std::size_t>(line)]));
}

void ChannelPanelView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QGroupBox::changeEvent(event);
}

// Takes texts that are already formatted. It leaves the stale colour alone, so the caller must
// also call setStale(false) for fresh values to look fresh.
void ChannelPanelView::showValues(const registers::PanelValues& values)
{
    m_fields[kVoltage]->setText(QString::fromStdString(values.voltage));
    m_fields[kCurrent]->setText(QString::fromStdString(values.current));
    m_fields[kPower]->setText(QString::fromStdString(values.power));
    m_fields[kCharge]->setText(QString::fromStdString(values.charge));
    m_fields[kEnergy]->setText(QString::fromStdString(values.energy));
    m_fields[kTemperature]->setText(QString::fromStdString(values.temperature));
}

void ChannelPanelView::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    // The check box already shows the caption; leaving the style's own label in would draw the
    // title a second time.
    option.subControls &= ~QStyle::SC_GroupBoxLabel;
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

bool ChannelPanelView::isTicked() const
{
    return m_checkBox->isChecked();
}

} // namespace meter::console
