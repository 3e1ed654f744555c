#include "main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>

#include "auto_refresh_check_box.h"
#include "channel_panel_view.h"
#include "combo_index.h"
#include "connection_controller.h"
#include "link_indicator.h"
#include "period_timer.h"
#include "port_combo_box.h"
#include "register_editor.h"
#include "register_table_view.h"
#include "registers/register_decoder.h"
#include "registers/text_conversions.h"
#include "table_edit_events.h"
#include "traffic/trace_file.h"
#include "traffic_button.h"
#include "traffic_feed.h"
#include "traffic_window.h"

namespace {

constexpr int kDeviceIds = 50;
constexpr int kDesignTimeComIndex = 5;

QLabel* makeLabel(const char* name, const char* text, QRect place, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(place);
    return label;
}

QPushButton* makeButton(const char* name, const char* text, QRect place, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

} // namespace

MainWindow::MainWindow(const ConsoleOptions& options, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(caption());

    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    buildControls(client);
    buildStatusBar();

    m_timer1 = new PeriodTimer(this);
    m_timer1->setObjectName(QStringLiteral("时钟1"));
    m_timer2 = new PeriodTimer(this);
    m_timer2->setObjectName(QStringLiteral("时钟2"));
    m_link.setObjectName(QStringLiteral("端口1"));

    for (const auto& [number, path] : options.commandLinePorts)
        m_resolver.setCommandLinePort(number, path);

    m_table = std::make_unique<QtRegisterTable>(*m_tableView);
    m_decoder = std::make_unique<RegisterDecoder>(m_catalogue, *m_table);
    for (int channel = 1; channel <= ChannelPanels::kChannels; ++channel)
        m_panels.attach(channel, m_panelViews[static_cast<std::size_t>(channel - 1)]);

    Poller::Controls pollControls{
        .channelTicks =
            [this] {
                return std::array<bool, 3>{m_panelViews[0]->isTicked(), m_panelViews[1]->isTicked(),
                                           m_panelViews[2]->isTicked()};
            },
        .deviceIdText = [this] { return m_deviceId->currentText().toStdString(); },
        .autoRefreshTicked = [this] { return m_autoRefresh->isChecked(); },
        .intervalText = [this] { return m_interval->text().toStdString(); },
        .linkState = [this] { return m_indicator->linkState(); },
        .setLinkState = [this](LinkState state) { m_indicator->setLinkState(state); },
    };
    Poller::Link pollLink{
        .sendBytes = [this](std::span<const std::uint8_t> bytes,
                             std::size_t expectedReplyLength) { return m_link.sendBytes(bytes, expectedReplyLength); },
        .sendText = [this](std::string_view text) { return m_link.sendText(text); },
    };
    m_poller = std::make_unique<Poller>(std::move(pollControls), std::move(pollLink), m_assembler, *m_timer1,
                                        *m_timer2, options.clock, options.pause);

    ConnectionController::Controls connectControls{
        .caption = [this] { return m_connectButton->text(); },
        .setCaption = [this](const QString& text) { m_connectButton->setText(text); },
        .comPortText = [this] { return m_comPort->currentText(); },
        .comPortIndex = [this] { return m_comPort->currentIndex(); },
        .baudRateText = [this] { return m_baudRate->currentText(); },
        .deviceIdIndex = [this] { return m_deviceId->currentIndex(); },
        .setLinkState = [this](LinkState state) { m_indicator->setLinkState(state); },
        .untickAutoRefresh = [this] { m_autoRefresh->setChecked(false); },
    };
    m_connection = std::make_unique<ConnectionController>(std::move(connectControls), m_link, m_settings, *m_timer2);

    RegisterEditor::Hooks editHooks{
        .deviceIdText = [this] { return m_deviceId->currentText().toStdString(); },
        .setDeviceIdIndex = [this](int index) { setComboIndex(*m_deviceId, index); },
        .deviceIdIndex = [this] { return m_deviceId->currentIndex(); },
        .saveDeviceId =
            [this](const std::string& text) {
                m_settings.writeSetting(QString::fromLatin1(SettingsStore::kDeviceIdSetting),
                                        QString::fromStdString(text));
            },
        .sendRequest =
            [this](const RequestFrame& request) {
                m_poller->setRequestBuffer(request);
                m_poller->sendFrame(request);
            },
        .markAwaiting = [this] { m_indicator->setLinkState(LinkState::Awaiting); },
        .stopAutoRefresh = [this] { m_timer2->setPeriod(0); },
        .scheduleReread = [this] { m_poller->scheduleReread(); },
        .decodedCaption = [this](int row) { return m_table->decodedCaption(row); },
    };
    m_editor = std::make_unique<RegisterEditor>(m_assembler, m_catalogue, *m_table, std::move(editHooks));
    m_tableEvents = new TableEditEvents(*m_tableView, this);

    wire();
    buildTraffic(options);
    onWindowCreated();

    move(50, 50);
    setFixedSize(kClientWidth, kClientHeight + statusBar()->sizeHint().height());
}

MainWindow::~MainWindow()
{
    m_link.close();
    // The table goes with the widget tree, after the editor: whatever it
    // raises while it is torn down must not reach the editor.
    disconnect(m_tableEvents, nullptr, this, nullptr);
}

QString MainWindow::caption()
{
    return QStringLiteral("[Zepotron]ZEPO-12864 Modbus协议上位机控制程序 三通道版 v1.0.0");
}

void MainWindow::buildControls(QWidget* client)
{
    m_comLabel = makeLabel("标签7", "COM:", {7, 8, 40, 24}, client);

    m_comPort = new PortComboBox(client);
    m_comPort->setObjectName(QStringLiteral("串口号"));
    m_comPort->setGeometry(48, 12, 50, 20);
    m_comPort->setCurrentIndex(kDesignTimeComIndex);

    m_deviceIdLabel = makeLabel("标签2", "设备ID:", {102, 10, 48, 24}, client);

    m_deviceId = new QComboBox(client);
    m_deviceId->setObjectName(QStringLiteral("设备ID"));
    m_deviceId->setGeometry(147, 13, 50, 20);
    for (int id = 1; id <= kDeviceIds; ++id)
        m_deviceId->addItem(QString::number(id), id);
    m_deviceId->setCurrentIndex(0);

    m_indicator = new LinkIndicator(client);
    m_indicator->setGeometry(205, 12, 20, 20);

    m_connectButton = makeButton("联机按钮", ConnectionController::kConnectCaption, {233, 7, 80, 31}, client);
    m_modeButton = makeButton("串口模式切换", "仪表模式切换", {320, 7, 96, 31}, client);

    m_autoRefresh = new AutoRefreshCheckBox(QStringLiteral("每隔     秒自动刷新数据"), client);
    m_autoRefresh->setObjectName(QStringLiteral("自动读取选择框"));
    m_autoRefresh->setGeometry(425, 13, 160, 24);

    // Sits in the blank of the check box's caption, so it comes after it.
    m_interval = new QLineEdit(QStringLiteral("3"), client);
    m_interval->setObjectName(QStringLiteral("隔几秒"));
    m_interval->setGeometry(471, 14, 24, 20);
    m_autoRefresh->setGapEnd(m_interval->geometry().right() + 3 - m_autoRefresh->x());

    m_readButton = makeButton("读取数据", "手动读取数据", {589, 7, 96, 31}, client);

    constexpr std::array<int, ChannelPanels::kChannels> kPanelLefts{6, 233, 465};
    for (int channel = 1; channel <= ChannelPanels::kChannels; ++channel) {
        auto* panel = new ChannelPanelView(channel, client);
        panel->setGeometry(kPanelLefts[static_cast<std::size_t>(channel - 1)], 40, 220, 200);
        m_panelViews[static_cast<std::size_t>(channel - 1)] = panel;
    }

    m_tableView = new RegisterTableView(client);
    m_tableView->setGeometry(1, 251, 687, 253);

    m_baudRate = new QComboBox(client);
    m_baudRate->setObjectName(QStringLiteral("波特率"));
    for (int baud : {2400, 4800, 9600, 14400, 19200, 38400, 115200})
        m_baudRate->addItem(QString::number(baud), baud);
    m_baudRate->setCurrentIndex(2);
    m_baudRate->hide();
}

void MainWindow::buildStatusBar()
{
    m_linkStatus = new QLabel(this);
    m_linkStatus->setObjectName(QStringLiteral("linkStatus"));
    m_frameCounts = new QLabel(this);
    m_frameCounts->setObjectName(QStringLiteral("frameCounts"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(m_linkStatus, 1);
    statusBar()->addPermanentWidget(m_frameCounts);
}

void MainWindow::wire()
{
    m_assembler.setByteListener([this] { m_indicator->setLinkState(LinkState::Ready); });
    m_assembler.setFrameConsumer([this](const std::vector<std::string>& pieces) {
        m_decoder->decodeReply(pieces);
        m_panels.updateChannelPanel(textToInt(pieces[0]), *m_table);
    });

    connect(&m_link, &SerialLink::byteReceived, this, &MainWindow::onByteReceived);
    connect(&m_link, &SerialLink::statusChanged, this, &MainWindow::showLinkStatus);
    connect(&m_link, &SerialLink::deviceLost, this, [this] { m_connection->onDeviceLost(); });

    connect(m_connectButton, &QPushButton::clicked, this, [this] { m_connection->onConnectClicked(); });
    connect(m_readButton, &QPushButton::clicked, this, [this] { m_poller->requestRead(); });
    connect(m_modeButton, &QPushButton::clicked, this, [this] { m_poller->sendModeCommand(); });
    connect(m_autoRefresh, &QCheckBox::clicked, this, [this] { m_poller->applyAutoRefresh(); });
    connect(m_interval, &QLineEdit::textChanged, this, [this] { m_poller->onIntervalChanged(); });

    connect(m_tableEvents, &TableEditEvents::beginEdit, this, [this](int row) { m_editor->onBeginEdit(row); });
    connect(m_tableEvents, &TableEditEvents::endEdit, this, [this](int row) { m_editor->onEndEdit(row); });
    connect(m_tableEvents, &TableEditEvents::gotFocus, this, [this] { m_editor->onTableGotFocus(); });
    connect(m_tableEvents, &TableEditEvents::currentRowChanged, this, [this] { m_editor->commitEdit(); });
}

void MainWindow::onWindowCreated()
{
    m_editor->reset();
    m_catalogue.loadDefaults();
    m_settings.loadConfiguredPorts(m_resolver);
    m_link.setPortResolver(&m_resolver);
    m_comPort->setPortResolver(&m_resolver);
    m_settings.restoreSettings(*m_deviceId, *m_comPort);
    showLinkStatus(m_link.lastStatus());
    showFrameCounts();
}

void MainWindow::onByteReceived(quint8 byte)
{
    m_assembler.onByteReceived(byte);
    if (m_assembler.framesAccepted() != m_shownAccepted || m_assembler.framesRejected() != m_shownRejected)
        showFrameCounts();
}

void MainWindow::showFrameCounts()
{
    m_shownAccepted = m_assembler.framesAccepted();
    m_shownRejected = m_assembler.framesRejected();
    const QString text = QStringLiteral("有效帧 %1 / 错误帧 %2").arg(m_shownAccepted).arg(m_shownRejected);
    // The counts change with every reply. A label of fixed size repaints
    // without laying the status bar out again; that is left for the few
    // times a count gains a digit.
    const bool longer = text.size() != m_frameCounts->text().size();
    m_frameCounts->setText(text);
    if (longer)
        m_frameCounts->setFixedSize(m_frameCounts->sizeHint());
}

void MainWindow::showLinkStatus(const LinkStatus& status)
{
    m_linkStatus->setText(statusText(status));
}

void MainWindow::buildTraffic(const ConsoleOptions& options)
{
    m_traffic = std::make_unique<TrafficFeed>(options.trace);
    connect(&m_link, &SerialLink::lineChunk, m_traffic.get(), &TrafficFeed::onChunk);
    m_trafficButton = new TrafficButton(this);
    statusBar()->addPermanentWidget(m_trafficButton);
    connect(m_trafficButton, &QPushButton::clicked, this, &MainWindow::openTraffic);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(shortcut, &QShortcut::activated, this, &MainWindow::openTraffic);
}

void MainWindow::openTraffic()
{
    if (!m_trafficWindow)
        m_trafficWindow = std::make_unique<TrafficWindow>(*m_traffic, m_settings, this);
    m_trafficWindow->show();
    m_trafficWindow->raise();
    m_trafficWindow->activateWindow();
}
