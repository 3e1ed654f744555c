#include "widgets/message_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace meter::widgets {

MessageLabel::MessageLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setVisible(false);
}

void MessageLabel::setRender(Render render, Fit fit)
{
    m_render = std::move(render);
    m_fit = std::move(fit);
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
    const QString tip = m_message.isEmpty() || hint.isEmpty() ? hint : hint + QLatin1Char('\n') + m_message;
    if (tip != toolTip())
        setToolTip(tip);
    showFitted();
    if (isHidden() == !m_message.isEmpty())
        setVisible(!m_message.isEmpty());
    emit messageChanged();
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
    if (sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
        // The table's source changes its time with every reply. At a fixed
        // size the label repaints without laying the status bar out again;
        // that is left for the few times the text's length changes.
        const bool resized = m_message.size() != text().size();
        setText(m_message);
        if (resized)
            setFixedSize(sizeHint());
        return;
    }
    if (room <= 0) {
        setText(m_message);
        return;
    }
    const QFontMetrics metrics(font());
    setText(m_fit ? m_fit(metrics, room) : metrics.elidedText(m_message, Qt::ElideRight, room));
}

} // namespace meter::widgets
