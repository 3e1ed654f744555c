#include "widgets/value_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace meter::widgets {

namespace {

// A line edit's text margins inside its contents rectangle.
constexpr int kHorizontalMargin = 2;
// The frame's outline, its rounded corners and its inner shadow stay within
// this many pixels of the edge; inside it the field is one flat Base colour.
constexpr int kFrameReach = 2;

QStyleOptionFrame frameOption(const QWidget* widget)
{
    // As a line edit with a frame describes itself to the style.
    QStyleOptionFrame option;
    option.initFrom(widget);
    option.rect = widget->contentsRect();
    option.lineWidth = widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, widget);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return option;
}

} // namespace

/// The flat inside of the frame. Opaque: when only the text changes, Qt
/// paints this and nothing behind it.
class ValueField::TextArea : public QWidget {
public:
    explicit TextArea(ValueField* field) : QWidget(field), m_field(field)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().brush(QPalette::Base));
        m_field->drawText(painter, -pos());
    }

private:
    ValueField* m_field;
};

ValueField::ValueField(const QString& text, QWidget* parent) : QWidget(parent), m_text(text), m_area(new TextArea(this))
{
    // Focus as a line edit takes it: in the tab order, and a click on the
    // field ends an edit elsewhere (of the register table) as it did.
    setFocusPolicy(Qt::StrongFocus);
    placeText();
}

void ValueField::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_area->update();
}

void ValueField::placeText()
{
    const QStyleOptionFrame option = frameOption(this);
    m_clip = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.height();
    const int top = m_clip.y() + (m_clip.height() - lineHeight + 1) / 2;
    const int left = m_clip.x() + kHorizontalMargin;
    m_origin = QPoint(left, top + metrics.ascent());
    const QRect inside = rect().adjusted(kFrameReach, kFrameReach, -kFrameReach, -kFrameReach);
    m_area->setGeometry(inside.intersected(m_clip));
}

void ValueField::drawText(QPainter& painter, QPoint offset) const
{
    // Within the text area only, so that a repaint of the area alone leaves
    // no piece of an older text around it.
    painter.setClipRect(m_area->geometry().intersected(m_clip).translated(offset));
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    painter.drawText(m_origin + offset, m_text);
}

void ValueField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QStyleOptionFrame option = frameOption(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

void ValueField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeText();
}

void ValueField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        placeText();
    QWidget::changeEvent(event);
}

} // namespace meter::widgets
