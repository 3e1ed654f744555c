/*
 * Fills a list with port numbers and asks a resolver what each one opens. The number is stored as
 * item data, and both the items' tips and the box's hover text look the device path up by it.
 * Until a resolver is set, the box shows just its own tool tip.
 */
#include "widgets/port_combo_box.h"

#include <QHelpEvent>
#include <QToolTip>

#include "link/port_resolver.h"

namespace meter::widgets {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent)
{
    for (int n = 1; n <= kPorts; ++n)
        addItem(QString::number(n), n);
}

// Only the pointer is kept, so the resolver must stay alive while it is set here. Null stops the
// lookups but leaves the items' earlier tips in place.
void PortComboBox::setPortResolver(const link::PortResolver* resolver)
{
    m_resolver = resolver;
    refreshToolTips();
}

void PortComboBox::refreshToolTips()
{
    if (!m_resolver)
        return;
    for (int i = 0; i < count(); ++i)
        setItemData(i, m_resolver->devicePathFor(itemData(i).toInt()), Qt::ToolTipRole);
}

void PortComboBox::showPopup()
{
    refreshToolTips();
    QComboBox::showPopup();
}

QString PortComboBox::mappingToolTip() const
{
    if (!m_resolver || currentIndex() < 0)
        return toolTip();
    const int n = currentData().toInt();
    const QString mapping = QStringLiteral("COM%1: %2").arg(n).arg(m_resolver->devicePathFor(n));
    return toolTip().isEmpty() ? mapping : toolTip() + QLatin1Char('\n') + mapping;
}

bool PortComboBox::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), mappingToolTip(), this);
        return true;
    }
    return QComboBox::event(event);
}

} // namespace meter::widgets
