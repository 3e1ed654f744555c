/*
 * Lays out a row of labels whose texts and ranks come from callbacks. arrange() asks each entry
 * for its current text, measures it, lets StatusPriority::share() divide the strip's width, then
 * places or hides the labels from left to right. It runs on add(), on a resize and when a caller
 * reports a changed message.
 */
#include "console/status_messages.h"

#include <algorithm>

#include <QLabel>

namespace meter::console {

namespace {

/// The label's width that shows `text` whole: the text and what the label
/// keeps around it (frame, margins, indent), one pixel for rounding.
template <typename Measured>
int wholeWidth(const QLabel& label, const QString& text, Measured& measured)
{
    if (text.isEmpty())
        return 0;
    // QLabel's indent is negative when unset, hence the floor of 0. With a frame taking 4, margin
    // 2 and no indent, 8 pixels go around the text.
    const int around = label.width() - label.contentsRect().width() + 2 * label.margin() + 2 * std::max(label.indent(), 0);
    // Text and font together are the cache key, so a font change also forces a new measurement.
    if (measured.text != text || measured.font != label.font())
        measured = {text, label.font(), label.fontMetrics().horizontalAdvance(text)};
    return measured.advance + around + 1;
}

} // namespace

StatusMessages::StatusMessages(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusMessages"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusMessages::add(QLabel* label, Text whole, Rank rank, Text essential)
{
    label->setParent(this);
    m_entries.push_back(Entry{label, std::move(whole), std::move(rank), std::move(essential), {}, 0, {}, {}});
    arrange();
}

void StatusMessages::arrange()
{
    // Moving, showing or hiding a label, or a callback, may lead back here; the nested call
    // returns at once.
    if (m_arranging)
        return;
    m_arranging = true;
    std::vector<StatusPriority::Message> messages;
    for (Entry& entry : m_entries) {
        const QString whole = entry.whole();
        // A cleared message is remembered as empty, so the same text said again later counts as
        // new.
        if (whole != entry.said) {
            entry.said = whole;
            if (!whole.isEmpty())
                entry.order = ++m_said;
        }
        const int essential = entry.essential ? wholeWidth(*entry.label, entry.essential(), entry.essentialWidth) : 0;
        messages.push_back({entry.rank(), entry.order, wholeWidth(*entry.label, whole, entry.wholeWidth), essential});
    }
    const std::vector<int> widths = StatusPriority::share(messages, width(), kSpacing);
    int x = 0;
    for (std::size_t at = 0; at < m_entries.size(); ++at) {
        QLabel* label = m_entries[at].label;
        if (widths[at] <= 0) {
            label->hide();
            continue;
        }
        label->setGeometry(x, 0, widths[at], height());
        label->show();
        x += widths[at] + kSpacing;
    }
    m_arranging = false;
}

QSize StatusMessages::sizeHint() const
{
    int height = 0;
    for (const Entry& entry : m_entries)
        height = std::max(height, entry.label->sizeHint().height());
    return {0, height};
}

QSize StatusMessages::minimumSizeHint() const
{
    return sizeHint();
}

void StatusMessages::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

} // namespace meter::console
