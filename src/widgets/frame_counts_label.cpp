#include "widgets/frame_counts_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace meter::widgets {

FrameCountsLabel::FrameCountsLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void FrameCountsLabel::setCounts(const QString& text)
{
    // QLabel makes a text document for a label that takes focus, and lays it
    // out on every paint: a fifth of a millisecond with each reply. Set while
    // it takes none, the text stays plain; the focus policy is back at once.
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::NoFocus);
    setText(text);
    setFocusPolicy(policy);
}

void FrameCountsLabel::paintEvent(QPaintEvent*)
{
    // Drawn as a plain label draws its text, with a focus frame when it has
    // the focus (a label that takes focus would draw it through its document);
    // its words laid out once, not on every change of the counts.
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));
    m_pieces.draw(painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void FrameCountsLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

void FrameCountsLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // As a button: the press and the release both on it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void FrameCountsLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace meter::widgets
