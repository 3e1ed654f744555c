// The main window's listen-only wiring: a bus that another master drives,
// heard and never written to.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

#include "console/channel_panel_view.h"
#include "console/line_watcher.h"
#include "console/main_window.h"
#include "console/record_strip.h"
#include "console/table_edit_events.h"
#include "operation/listen_session.h"
#include "registers/register_decoder.h"
#include "traffic/overheard.h"
#include "traffic_view/traffic_feed.h"
#include "protocol/line_timing.h"
#include "widgets/auto_refresh_check_box.h"

namespace meter::console {

void MainWindow::buildListening(const ConsoleOptions& options)
{
    // In the strip below the form: the form's top row is the meter maker's
    // layout and has no room left.
    m_listen = new QCheckBox(this);
    m_listen->setObjectName(QStringLiteral("listenOnly"));
    m_listen->setChecked(options.listen);
    m_strip->toolBar().addWidget(m_listen);
    m_listenStatus = new QLabel(this);
    m_listenStatus->setObjectName(QStringLiteral("listenStatus"));
    m_listenStatus->hide();
    statusBar()->addWidget(m_listenStatus);

    m_listenSession = std::make_unique<operation::ListenSession>(operation::ListenSession::Sinks{
        .registers = [this](int, int first,
                            std::span<const std::uint16_t> values) { m_decoder->decodeRegisters(first, values); },
        .panel =
            [this](int address, const registers::PanelValues& values) {
                m_panelViews[static_cast<std::size_t>(address - 1)]->showValues(values);
            },
        .reading = [this](const recording::Reading& reading) { showReading(reading); },
    });
    m_traffic->setFrameTap([this](const traffic::TrafficFrame& frame) {
        if (!listening())
            return;
        m_listenSession->onFrame(frame);
        showListenStatus();
    });
    m_traffic->monitor().setExchangeListener([this](const traffic::Exchange& exchange) {
        if (!listening())
            return;
        m_listenSession->onExchange(exchange, exchange.reply.unixMs, protocol::steadyNowMs());
        // A whole reply keeps that meter's values fresh, as one the console
        // read itself does: the watcher takes it as the assembler hands it on.
        if (traffic::isWholeReading(exchange)) {
            std::vector<std::string> pieces;
            for (const std::uint8_t byte : exchange.reply.bytes)
                pieces.push_back(std::to_string(byte));
            m_watcher->onReply(pieces);
        }
    });

    // Taken at the next connect; while the port is open the choice is locked.
    const auto choose = [this](bool on) {
        m_link.setListenOnly(on);
        m_traffic->monitor().setListening(on);
    };
    choose(options.listen);
    connect(m_listen, &QCheckBox::toggled, this, choose);
    connect(&m_link, &link::SerialLink::statusChanged, this, &MainWindow::applyListening);
    applyListening();
}

bool MainWindow::listening() const
{
    return m_link.isOpen() && m_link.listenOnly();
}

void MainWindow::applyListening()
{
    const bool on = listening();
    m_listen->setEnabled(!m_link.isOpen());
    const bool wasOn = !m_readButton->isEnabled();
    if (on && m_autoRefresh->isChecked()) {
        m_autoRefresh->setChecked(false);
        m_poller->applyAutoRefresh();
    }
    for (QWidget* control : std::initializer_list<QWidget*>{m_readButton, m_modeButton, m_autoRefresh, m_interval})
        control->setEnabled(!on);
    m_tableEvents->setEditingAllowed(!on);
    if (on)
        retranslateListening();
    else if (wasOn)
        retranslateUi(); // the controls' own tool tips again
    showListenStatus();
}

void MainWindow::retranslateListening()
{
    m_listen->setText(tr("只监听"));
    m_listen->setToolTip(tr("联机后只接收、从不发送：用于已有另一台主站（PLC、控制器）轮询的总线。"
                            "RTS 和 DTR 保持无效。表格、面板、趋势和录制取自听到的应答"));
    if (listening()) {
        const QString why = tr("只监听：本程序不向总线发送任何数据，总线由另一台主站控制");
        for (QWidget* control :
             std::initializer_list<QWidget*>{m_readButton, m_modeButton, m_autoRefresh, m_interval})
            control->setToolTip(why);
    }
    showListenStatus();
}

void MainWindow::showListenStatus()
{
    m_listenStatus->setVisible(listening());
    if (!listening())
        return;
    // RTU frames carry no master's identity: only its requests can be told.
    const operation::ListenSession& session = *m_listenSession;
    m_listenStatus->setText(session.requestsSeen() == 0
                                ? tr("监听中：尚未见到请求")
                                : tr("监听中：已见 %1 个请求，最近一个发往地址 %2")
                                      .arg(session.requestsSeen())
                                      .arg(session.lastAddress()));
}

} // namespace meter::console
