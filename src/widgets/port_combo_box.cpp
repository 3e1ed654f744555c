#include "widgets/port_combo_box.h"

#include "link/port_resolver.h"

namespace meter::widgets {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent)
{
    for (int n = 1; n <= kPorts; ++n)
        addItem(QString::number(n), n);
}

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

} // namespace meter::widgets
