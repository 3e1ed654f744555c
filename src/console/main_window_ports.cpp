// The main window's port wiring: the "Ports…" dialog from the port box's
// context menu and Ctrl+P (neither the strip below the form nor the status
// bar has room left for a button in English), the line-settings dialog of a
// COM number from its row there, and the port's timing taken by the poller
// and the traffic monitor whenever the port opens.

#include <QAction>
#include <QComboBox>

#include "console/line_settings_dialog.h"
#include "console/main_window.h"
#include "console/ports_dialog.h"
#include "settings/port_settings.h"
#include "traffic_view/traffic_feed.h"
#include "widgets/port_combo_box.h"

namespace meter::console {

void MainWindow::buildPorts()
{
    m_portsAction = new QAction(this);
    m_portsAction->setObjectName(QStringLiteral("portsAction"));
    m_portsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addAction(m_portsAction);
    m_comPort->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_comPort->addAction(m_portsAction);
    connect(m_portsAction, &QAction::triggered, this, &MainWindow::openPortsDialog);
    // Only the link's own news of an open: the status line is shown again
    // at other times, and the open delay must not start over then.
    connect(&m_link, &link::SerialLink::statusChanged, this, [this](const link::LinkStatus& status) {
        if (status.kind == link::LinkStatus::Kind::Opened)
            applyLineTiming(status.portNumber, true);
    });
}

void MainWindow::retranslatePorts()
{
    if (!m_portsAction)
        return; // the listen-only wiring retranslates before the action exists
    m_portsAction->setText(tr("端口…"));
    m_portsAction->setToolTip(tr("每个 COM 号对应的串口设备或网关地址，及其线路设置"));
}

void MainWindow::openPortsDialog()
{
    settings::PortSettings ports(m_settings);
    PortsDialog dialog(ports, m_resolver, m_link.setup().roots, this);
    connect(&dialog, &PortsDialog::lineSettingsRequested, this, [this, &dialog](int n) { openLineSettings(n, &dialog); });
    if (dialog.exec() == QDialog::Accepted)
        m_comPort->refreshToolTips();
}

void MainWindow::openLineSettings(int n, QWidget* parent)
{
    settings::PortSettings ports(m_settings);
    LineSettingsDialog dialog(n, ports.timing(n), parent);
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
