/*
 * Sets up a flat status-bar button whose two texts are filled in the constructor and again on each
 * LanguageChange event, before the base class handles it.
 */
#include "traffic_button.h"

#include <QEvent>

TrafficButton::TrafficButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("trafficButton"));
    setAutoDefault(false);
    setFlat(true);
    retranslateUi();
}

void TrafficButton::retranslateUi()
{
    setText(tr("通信监视"));
    setToolTip(tr("打开通信监视窗口：线路上的每一帧、判定、响应时间和计数（Ctrl+L）"));
}

void TrafficButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QPushButton::changeEvent(event);
}
