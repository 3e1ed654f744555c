// The main window's port wiring: the "Ports…" and line-settings dialogs in
// the strip below the form, and the port's timing taken by the poller and
// the traffic monitor whenever the port opens.

#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include "console/line_settings_dialog.h"
#include "console/main_window.h"
#include "console/ports_dialog.h"
#include "settings/port_settings.h"
#include "traffic_view/traffic_feed.h"
#include "widgets/port_combo_box.h"

namespace meter::console {

void MainWindow::buildPorts()
{
    m_portsButton = new QToolButton(this);
    m_portsButton->setObjectName(QStringLiteral("portsButton"));
    m_recordingStrip->addWidget(m_portsButton);
    m_lineSettingsButton = new QToolButton(this);
    m_lineSettingsButton->setObjectName(QStringLiteral("lineSettingsButton"));
    m_recordingStrip->addWidget(m_lineSettingsButton);
    connect(m_portsButton, &QToolButton::clicked, this, &MainWindow::openPortsDialog);
    connect(m_lineSettingsButton, &QToolButton::clicked, this, &MainWindow::openLineSettings);
}

void MainWindow::retranslatePorts()
{
    if (!m_portsButton)
        return; // the listen-only wiring retranslates before the buttons exist
    m_portsButton->setText(tr("端口…"));
    m_portsButton->setToolTip(tr("每个 COM 号对应的串口设备或网关地址"));
    m_lineSettingsButton->setText(tr("线路…"));
    m_lineSettingsButton->setToolTip(tr("所选 COM 号的请求间隔、打开后延时和应答超时"));
}

void MainWindow::openPortsDialog()
{
    settings::PortSettings ports(m_settings);
    PortsDialog dialog(ports, m_resolver, this);
    if (dialog.exec() == QDialog::Accepted)
        m_comPort->refreshToolTips();
}

void MainWindow::openLineSettings()
{
    const int n = m_comPort->currentData().toInt();
    settings::PortSettings ports(m_settings);
    LineSettingsDialog dialog(n, ports.timing(n), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ports.setTiming(n, dialog.timing());
    // The port in use takes the new timing at once; the open delay is long over.
    if (m_link.isOpen() && m_link.portNumber() == n)
        applyLineTiming(n, false);
}

void MainWindow::applyLineTiming(int port, bool opened)
{
    const operation::BusTiming timing = settings::PortSettings(m_settings).timing(port);
    if (opened)
        m_poller->lineOpened(timing);
    else
        m_poller->setTiming(timing);
    m_traffic->monitor().setReplyTimeout(timing.replyTimeout);
}

} // namespace meter::console
