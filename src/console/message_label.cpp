/*
 * The text is the result of a stored function, so refresh() can make it again after a language
 * change, while a resize only refits the message already made.
 */
#include "message_label.h"

#include <QEvent>
#include <QFontMetrics>

MessageLabel::MessageLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setVisible(false);
}

void MessageLabel::setRender(Render render)
{
    m_render = std::move(render);
    refresh();
}

void MessageLabel::setHint(Render hint)
{
    m_hint = std::move(hint);
    refresh();
}

void MessageLabel::refresh()
{
    m_message = m_render ? m_render() : QString();
    const QString hint = m_hint ? m_hint() : QString();
    setToolTip(m_message.isEmpty() || hint.isEmpty() ? hint : hint + QLatin1Char('\n') + m_message);
    showFitted();
    setVisible(!m_message.isEmpty());
}

void MessageLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QLabel::changeEvent(event);
}

void MessageLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showFitted();
}

void MessageLabel::showFitted()
{
    // Before the status bar has laid the label out it has no width to fit.
    const int room = contentsRect().width();
    // Only a label whose policy ignores its size hint is cut to its width. Under other policies
    // the whole text feeds the hint from which the layout gives it room.
    if (sizePolicy().horizontalPolicy() != QSizePolicy::Ignored || room <= 0) {
        setText(m_message);
        return;
    }
    setText(QFontMetrics(font()).elidedText(m_message, Qt::ElideRight, room));
}
