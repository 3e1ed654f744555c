#include "widgets/status_line_label.h"

#include <algorithm>

#include <QFontMetrics>
#include <QSizePolicy>

namespace meter::widgets {

StatusLineLabel::StatusLineLabel(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void StatusLineLabel::setLine(const link::StatusLine& line)
{
    m_line = line;
    showFitted();
    emit lineChanged();
}

void StatusLineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showFitted();
}

void StatusLineLabel::showFitted()
{
    const QString whole = m_line.text();
    setToolTip(whole);
    const QFontMetrics metrics(font());
    const int room = contentsRect().width() - 2 * margin() - 2 * std::max(indent(), 0);
    if (metrics.horizontalAdvance(whole) <= room) {
        setText(whole);
        return;
    }
    // The pieces' widths do not quite add up (kerning, rounding): narrow the
    // path until the whole fits.
    int pathRoom = room - metrics.horizontalAdvance(m_line.textWithPath(QString()));
    QString path;
    QString shown;
    for (; pathRoom > 0; pathRoom -= 2) {
        path = metrics.elidedText(m_line.devicePath, Qt::ElideMiddle, pathRoom);
        shown = m_line.textWithPath(path);
        if (!path.isEmpty() && metrics.horizontalAdvance(shown) <= room)
            break;
    }
    // A message too long on its own keeps its start.
    if (pathRoom <= 0)
        shown = metrics.elidedText(m_line.message, Qt::ElideRight, room);
    setText(shown);
}

} // namespace meter::widgets
