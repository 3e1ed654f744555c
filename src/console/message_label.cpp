#include "message_label.h"

#include <QEvent>

MessageLabel::MessageLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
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
    const QString text = m_render ? m_render() : QString();
    setText(text);
    const QString hint = m_hint ? m_hint() : QString();
    setToolTip(text.isEmpty() || hint.isEmpty() ? hint : hint + QLatin1Char('\n') + text);
    // An empty label would still take its share of the status bar.
    setVisible(!text.isEmpty());
}

void MessageLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QLabel::changeEvent(event);
}
