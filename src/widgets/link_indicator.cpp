#include "widgets/link_indicator.h"

#include <QPainter>
#include <QPen>

namespace meter::widgets {

QColor linkStateColour(operation::LinkState state)
{
    switch (state) {
    case operation::LinkState::Unopened:
        return QColor(0x00, 0x00, 0x00);
    case operation::LinkState::Offline:
        return QColor(0x80, 0x80, 0x80);
    case operation::LinkState::Ready:
        return QColor(0x00, 0xFF, 0x00);
    case operation::LinkState::Awaiting:
        return QColor(0xFF, 0x00, 0x00);
    }
    return QColor(0x00, 0x00, 0x00);
}

LinkIndicator::LinkIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("外形框1"));
}

void LinkIndicator::setLinkState(operation::LinkState state)
{
    // Every received byte sets Ready; repaint and notify only on a change.
    if (state == m_state)
        return;
    m_state = state;
    update();
    emit linkStateChanged(state);
}

void LinkIndicator::paintEvent(QPaintEvent*)
{
    // The state changes twice a read; an antialiased circle costs many times
    // what copying it does, so each state's circle is drawn once per size.
    const qreal ratio = devicePixelRatioF();
    QPixmap& circle = m_circles[static_cast<std::size_t>(m_state)];
    if (circle.isNull() || circle.size() != size() * ratio || circle.devicePixelRatio() != ratio) {
        circle = QPixmap(size() * ratio);
        circle.setDevicePixelRatio(ratio);
        circle.fill(Qt::transparent);
        QPainter drawing(&circle);
        drawing.setRenderHint(QPainter::Antialiasing);
        drawing.setPen(QPen(Qt::black, 1));
        drawing.setBrush(linkStateColour(m_state));
        // Half a pixel in, so the 1-pixel outline lies inside the box.
        drawing.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, circle);
}

} // namespace meter::widgets
