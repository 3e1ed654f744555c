/*
 * Builds the console window, connects its controls to the objects that do the work, and undoes
 * those connections in a deliberate order on exit. The poller, connection controller, line watcher
 * and register editor receive structs of callbacks that capture the window and look up their
 * targets when called, so one may refer to another built later, provided it is not called too
 * early. Received bytes go from the link to the assembler; a well-formed reply then passes through
 * the decoder, the channel panels and the line watcher, while verdicts go back to the poller.
 * Clicks, edits and timer ticks drive the sending side.
 */
#include "console/main_window.h"

#include <chrono>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include "console/channel_panel_view.h"
#include "console/connection_controller.h"
#include "console/form_places.h"
#include "console/line_watcher.h"
#include "console/operator_choices.h"
#include "console/period_timer.h"
#include "console/record_strip.h"
#include "console/recording_control.h"
#include "console/recording_session.h"
#include "operation/listen_session.h"
#include "console/register_table_view.h"
#include "console/table_edit_events.h"
#include "operation/register_editor.h"
#include "registers/register_decoder.h"
#include "registers/text_conversions.h"
#include "protocol/line_timing.h"
#include "session/session_watch.h"
#include "traffic/trace_file.h"
#include "traffic_view/traffic_feed.h"
#include "traffic_view/traffic_window.h"
#include "trend/trend_window.h"
#include "widgets/auto_refresh_check_box.h"
#include "widgets/combo_index.h"
#include "widgets/frame_counts_label.h"
#include "widgets/link_indicator.h"
#include "widgets/message_label.h"
#include "widgets/port_combo_box.h"
#include "widgets/settings_status_label.h"
#include "widgets/status_line_label.h"

namespace meter::console {

namespace {

// The first source that gives a language wins: the command-line option, then the code stored in
// the settings, then the environment. An unusable stored code yields an empty optional from
// fromCode(), which value_or() replaces.
registers::TextLanguage startLanguage(const ConsoleOptions& options, const settings::SettingsStore& settings)
{
    if (options.language)
        return *options.language;
    return language::LanguageSwitcher::fromCode(settings.readSetting(QString::fromLatin1(language::LanguageSwitcher::kSetting)))
        .value_or(language::LanguageSwitcher::fromEnvironment());
}

} // namespace

// The order of the steps matters: the controls come first because later steps dereference them,
// then the timers, the collaborators, the signal connections and the stored values. The texts are
// set near the end by retranslateUi(), and the window is sized after that.
MainWindow::MainWindow(const ConsoleOptions& options, QWidget* parent) : QMainWindow(parent), m_link(options.link)
{
    // The language is chosen before the controls exist, so they need no LanguageChange event for
    // it; the retranslateUi() call further down gives them their texts in this language.
    m_languages.setLanguage(startLanguage(options, m_settings));

    auto* client = new QWidget(this);
    client->setFixedSize(form::kClientSize);
    setCentralWidget(client);
    buildControls(client);
    buildStatusBar();
    buildTrend();

    // Both timers must exist before wirePoller(), which connects to their ticks, and before
    // wireConnection(), which hands the auto-refresh timer over by reference.
    m_readBackTimer = new PeriodTimer(this);
    m_readBackTimer->setObjectName(QStringLiteral("时钟1"));
    m_autoRefreshTimer = new PeriodTimer(this);
    m_autoRefreshTimer->setObjectName(QStringLiteral("时钟2"));
    m_link.setObjectName(QStringLiteral("端口1"));

    for (const auto& [number, path] : options.commandLinePorts)
        m_resolver.setCommandLinePort(number, path);

    // The table adapter wraps the view made in buildControls(), and the decoder keeps working
    // through that adapter, so the three are set up in this order. The decoder is also given the
    // catalogue, whose defaults are loaded later in onWindowCreated().
    m_table = std::make_unique<QtRegisterTable>(*m_tableView);
    m_decoder = std::make_unique<registers::RegisterDecoder>(m_catalogue, *m_table);
    // Channels count from 1 and the array from 0, so channel 3 is attached to m_panelViews[2].
    for (int channel = 1; channel <= registers::ChannelPanels::kChannels; ++channel)
        m_panels.attach(channel, m_panelViews[static_cast<std::size_t>(channel - 1)]);

    wirePoller(options);

    wireConnection(options);
    wireLineWatcher();
    wireRecording();
    wireEditor();
    // Needs the interval box and the three channel check boxes to exist already. The stored
    // choices are not put back here but in onWindowCreated(), once the signals are connected.
    m_choices = std::make_unique<OperatorChoices>(
        m_settings, *m_interval,
        std::array<QCheckBox*, OperatorChoices::kChannels>{m_panelViews[0]->checkBox(), m_panelViews[1]->checkBox(),
                                                            m_panelViews[2]->checkBox()});

    wireStatusBar();
    wire();
    buildTraffic(options);
    buildListening(options);
    buildPorts();
    // Runs after the wiring because it dereferences the editor and the choices, and because wire()
    // has by then connected the interval box: a restored text that differs from the present one
    // reaches the poller through textChanged.
    onWindowCreated();
    retranslateUi();

    move(50, 50);
    // The form keeps its size; the recording strip and the status bar come below it.
    setFixedSize(form::kClientSize.width(),
                 form::kClientSize.height() + m_strip->toolBar().sizeHint().height() + statusBar()->sizeHint().height());
}

/// The poller reads the form's controls and sends on the link; the two
/// timers' ticks drive it.
void MainWindow::wirePoller(const ConsoleOptions& options)
{
    // The controls are read at the moment of the call, not copied here, so the poller works with
    // the ticks, device ID and interval the operator has set by then. Texts are handed over as
    // typed, without being checked here.
    operation::Poller::Controls pollControls{
        .channelTicks =
            [this] {
                return std::array<bool, registers::kChannelCount>{m_panelViews[0]->isTicked(), m_panelViews[1]->isTicked(),
                                           m_panelViews[2]->isTicked()};
            },
        .deviceIdText = [this] { return m_deviceId->currentText().toStdString(); },
        .autoRefreshTicked = [this] { return m_autoRefresh->isChecked(); },
        .intervalText = [this] { return m_interval->text().toStdString(); },
        .linkState = [this] { return m_indicator->linkState(); },
        .setLinkState = [this](operation::LinkState state) { m_indicator->setLinkState(state); },
    };
    // The expected reply length travels with the bytes to the link; the text form carries no such
    // length.
    operation::Poller::Link pollLink{
        .sendBytes = [this](std::span<const std::uint8_t> bytes,
                             std::size_t expectedReplyLength) { return m_link.sendBytes(bytes, expectedReplyLength); },
        .sendText = [this](std::string_view text) { return m_link.sendText(text); },
    };
    // Single-shot, because one start stands for one held request. The precise timer type asks for
    // millisecond accuracy, where Qt's default coarse type may be off by about 5 percent.
    m_heldRequestTimer = new QTimer(this);
    m_heldRequestTimer->setObjectName(QStringLiteral("heldRequestTimer"));
    m_heldRequestTimer->setSingleShot(true);
    m_heldRequestTimer->setTimerType(Qt::PreciseTimer);
    // For the held request a period of zero or less stops the timer instead of firing at once: 40
    // starts a wait of 40 ms, 0 cancels the one under way. The two period timers get their value
    // unchanged.
    operation::Poller::Timers pollTimers{
        .setReadBackPeriod = [this](int ms) { m_readBackTimer->setPeriod(ms); },
        .setAutoRefreshPeriod = [this](int ms) { m_autoRefreshTimer->setPeriod(ms); },
        .startHeldRequestTimer = [this](int ms) { ms > 0 ? m_heldRequestTimer->start(ms) : m_heldRequestTimer->stop(); },
    };
    // The callback structs are moved in, so the local ones must not be used afterwards. The
    // assembler is shared with this window, which feeds it bytes in onByteReceived().
    m_poller = std::make_unique<operation::Poller>(std::move(pollControls), std::move(pollLink), m_assembler,
                                        std::move(pollTimers), options.clock, options.pause);
    connect(m_autoRefreshTimer, &PeriodTimer::ticked, this, [this] { m_poller->onAutoRefreshTick(); });
    connect(m_readBackTimer, &PeriodTimer::ticked, this, [this] { m_poller->runRereadSequence(); });
    connect(m_heldRequestTimer, &QTimer::timeout, this, [this] { m_poller->onHeldRequestDue(); });
}

/// The connect button's toggle: the link, the settings and auto-refresh.
void MainWindow::wireConnection(const ConsoleOptions& options)
{
    // The caption callback returns the untranslated text from m_connectCaption, not what the
    // button shows, so the controller's state does not depend on the display language.
    ConnectionController::Controls connectControls{
        .caption = [this] { return m_connectCaption; },
        .setCaption = [this](const QString& text) { setConnectCaption(text); },
        .comPortText = [this] { return m_comPort->currentText(); },
        .comPortIndex = [this] { return m_comPort->currentIndex(); },
        .baudRateText = [this] { return m_baudRate->currentText(); },
        .deviceIdIndex = [this] { return m_deviceId->currentIndex(); },
        .setLinkState =
            [this](operation::LinkState state) {
                m_indicator->setLinkState(state);
                // The watcher is built after the controller, so it may still be null when the
                // state is set. Once it exists, going offline tells the poller first and then the
                // watcher that the line has closed; the other states change the indicator alone.
                if (state == operation::LinkState::Offline && m_watcher) {
                    m_poller->lineClosed();
                    m_watcher->onLineClosed();
                }
            },
        .untickAutoRefresh = [this] { m_autoRefresh->setChecked(false); },
        .resumeAutoRefresh = [this] { m_poller->applyAutoRefresh(); },
        .sayReconnect = [this](const QString& text) {
            // The reconnect text is shown together with the device path from the link's last
            // status, so the operator still sees which device is meant.
            m_linkStatus->setLine(link::StatusLine{text, m_link.lastStatus().devicePath});
        },
        .lineBack = [this](std::chrono::milliseconds gap) { m_strip->noteGap(gap); },
    };
    m_connection = std::make_unique<ConnectionController>(std::move(connectControls), m_link, m_settings, *m_autoRefreshTimer);
    m_connection->setReconnect(options.reconnect);
}

/// What the line did, said in the status bar and by the values' colours.
void MainWindow::wireLineWatcher()
{
    LineWatcher::Views watchViews{
        .panels = {m_panelViews[0], m_panelViews[1], m_panelViews[2]},
        .table = m_tableView,
        .alarm = m_alarm,
        .write = m_writeStatus,
        .tableSource = m_tableSource,
    };
    // writeRefused reaches m_editor, which wireEditor() creates later. The callback must therefore
    // not run during construction before that step.
    LineWatcher::Hooks watchHooks{
        .now = [this] { return m_poller->now(); },
        .portNumber = [this] { return m_link.portNumber(); },
        .writeRefused = [this](const operation::WriteOrder& order) { m_editor->onWriteRefused(order); },
        .redirectReread = [this](int address) { m_poller->redirectReread(address); },
        .replyTimeoutMs = [this] { return m_poller->replyTimeoutMs(); },
        .writeAnswered = [this] { m_poller->onWriteAnswered(); },
    };
    m_watcher = std::make_unique<LineWatcher>(watchViews, std::move(watchHooks));
}

/// Register edits from the table's events, written and read back.
void MainWindow::wireEditor()
{
    // The editor sends nothing itself: a write order goes to the poller, which paces it with the
    // reads, and the result of an edit that was not written goes to the watcher. The reply address
    // comes from the watcher too, so the watcher must exist before the first edit.
    operation::RegisterEditor::Hooks editHooks{
        .replyAddress = [this] { return m_watcher->tableReplyAddress(); },
        .setDeviceIdIndex = [this](int index) { widgets::setComboIndex(*m_deviceId, index); },
        .deviceIdIndex = [this] { return m_deviceId->currentIndex(); },
        .saveDeviceId =
            [this](const std::string& text) {
                // The device ID is stored as text under the same key from which onWindowCreated()
                // restores the combo box.
                m_settings.writeSetting(QString::fromLatin1(settings::SettingsStore::kDeviceIdSetting),
                                        QString::fromStdString(text));
            },
        .sendWrite = [this](const operation::WriteOrder& order) { m_poller->requestWrite(order); },
        .notWritten = [this](operation::RegisterEditor::NotWritten reason,
                             int row) { m_watcher->onNotWritten(reason, row); },
        .markAwaiting = [this] { m_indicator->setLinkState(operation::LinkState::Awaiting); },
        .stopAutoRefresh = [this] { m_autoRefreshTimer->setPeriod(0); },
        .scheduleReread = [this](std::optional<int> address) { m_poller->scheduleReread(address); },
        .decodedCaption = [this](int row) { return m_table->decodedCaption(row); },
    };
    m_editor = std::make_unique<operation::RegisterEditor>(m_assembler, m_catalogue, *m_table, std::move(editHooks));
    // The window is the parent and deletes this object after its own members are gone, which is
    // why the destructor disconnects it explicitly.
    m_tableEvents = new TableEditEvents(*m_tableView, this);
}

MainWindow::~MainWindow()
{
    // A session still running ends as the program closes, with its report.
    if (m_watch && m_watch->session() && !m_watch->ended()) {
        // The session is stopped with the wall-clock time in milliseconds before endSession()
        // finishes it. One that has already ended is skipped, so it is not finished twice.
        m_watch->stop(QDateTime::currentMSecsSinceEpoch(), session::EndReason::Closing);
        endSession();
    }
    // The feed ends the frame under way as it goes, after the link and the
    // objects the listening hooks reach are gone.
    m_traffic->setFrameTap({});
    m_traffic->monitor().setExchangeListener({});
    // Closing here, rather than leaving it to the link's own destructor, ends the input before the
    // trend windows are deleted.
    m_link.close();
    // The trend windows remember their geometry in the settings store as they
    // go, so they go while the store is still there.
    qDeleteAll(findChildren<trend::TrendWindow*>(Qt::FindDirectChildrenOnly));
    // m_trend is a plain pointer and would otherwise still hold the address of a window that may
    // just have been deleted.
    m_trend = nullptr;
    // A postponed write is tried once more as the store goes: the label is gone by then.
    m_settings.setStatusListener({});
    // The table goes with the widget tree, after the editor: whatever it
    // raises while it is torn down must not reach the editor.
    disconnect(m_tableEvents, nullptr, this, nullptr);
}

QString MainWindow::caption()
{
    return tr("[Zepotron]ZEPO-12864 Modbus协议上位机控制程序 三通道版 v1.0.0");
}

// Qt sends LanguageChange when a translator is installed or removed, so switching the language
// reaches the texts through here and toggleLanguage() need not redraw them.
void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QMainWindow::changeEvent(event);
}

void MainWindow::retranslateUi()
{
    // The strip is created after the first controls, so an event arriving early finds m_strip null
    // and skips the session state.
    setWindowTitle(caption());
    if (m_strip)
        showSessionState();
    retranslatePorts();
    m_comLabel->setText(tr("COM:"));
    m_comLabel->setToolTip(tr("串口号"));
    m_comPort->setToolTip(tr("串口号。COMn 对应的设备来自 --port 选项或设置文件的 [ports] 组；右键或 Ctrl+P 打开“端口…”"));
    m_deviceIdLabel->setText(tr("设备ID:"));
    m_deviceIdLabel->setToolTip(tr("仪表的 Modbus 地址"));
    m_deviceId->setToolTip(tr("仪表的 Modbus 地址（1–50）：没有勾选通道时，读写发往此地址"));
    m_indicator->setToolTip(tr("连接状态：黑色 未打开，灰色 已关闭，绿色 收到应答，红色 等待应答"));
    // Passes the stored source caption back in to have it translated again. The parameter then
    // refers to the very member being assigned, which is harmless for a QString.
    setConnectCaption(m_connectCaption);
    m_connectButton->setToolTip(tr("打开或关闭所选串口（9600 8N1）"));
    m_modeButton->setText(tr("仪表模式切换"));
    m_modeButton->setToolTip(
        tr("发送模式切换命令：使仪表退出 Modbus 模式，之后仪表不再应答读写，直到切回 Modbus 模式"));
    m_autoRefresh->setText(tr("每隔     秒自动刷新数据"));
    m_autoRefresh->setToolTip(tr("勾选后，按框中的秒数定时读取仪表"));
    m_interval->setToolTip(tr("自动刷新的间隔，单位为秒。读取不会快于线路：上一次读取得到回复或超时后，下一次才发出"));
    m_readButton->setText(tr("手动读取数据"));
    m_readButton->setToolTip(
        tr("读取一次，线路的间隔与打开后的延迟一过即发出：有勾选的通道时读下一个勾选的仪表，否则读设备ID所选的仪表"));
    m_frameCounts->setToolTip(tr("有效帧：完整且校验正确的应答；错误帧：长度或校验不对而丢弃的应答") + QLatin1Char('\n') +
                              tr("单击打开通信监视窗口：线路上的每一帧、判定、响应时间和计数（Ctrl+L）"));
    // The button names the language it switches to.
    m_languageButton->setText(tr("English"));
    m_languageButton->setToolTip(tr("切换到英文界面"));

    // The catalogue must change language before the decoder rewrites the last reply, or the table
    // would be filled again with words in the old language.
    m_catalogue.setLanguage(m_languages.language());
    m_decoder->retranslate();
    retranslateListening();
    showLinkStatus(m_link.lastStatus());
    m_frameCounts->clear(); // so that the new caption sets the label's size
    showFrameCounts();
}

void MainWindow::toggleLanguage()
{
    const registers::TextLanguage next =
        m_languages.language() == registers::TextLanguage::Chinese ? registers::TextLanguage::English : registers::TextLanguage::Chinese;
    // The choice is stored only when setLanguage() reports success, so a language that could not
    // be set is not kept for the next start.
    if (m_languages.setLanguage(next))
        m_settings.writeSetting(QString::fromLatin1(language::LanguageSwitcher::kSetting), language::LanguageSwitcher::code(next));
}

void MainWindow::setConnectCaption(const QString& sourceCaption)
{
    m_connectCaption = sourceCaption;
    // The lookup uses the context "ConnectionController" and the source text as key. A caption
    // without a translation is shown as it stands.
    m_connectButton->setText(QCoreApplication::translate("ConnectionController", sourceCaption.toUtf8().constData()));
}

void MainWindow::wire()
{
    m_settings.setStatusListener([this](const settings::SettingsStatus& status) { m_settingsStatus->showStatus(status); });
    m_assembler.setByteListener([this] { m_indicator->setLinkState(operation::LinkState::Ready); });
    // The order is a data path: decodeReply() fills the table, updateChannelPanel() reads the
    // values back out of it, and the watcher and the recording side follow once both show the new
    // reply. pieces[0] is the meter's address as text and selects the panel.
    m_assembler.setFrameConsumer([this](const std::vector<std::string>& pieces) {
        m_decoder->decodeReply(pieces);
        m_panels.updateChannelPanel(registers::textToInt(pieces[0]), *m_table);
        m_watcher->onReply(pieces);
        onReplyShown();
    });
    m_assembler.setVerdictListener([this](protocol::ReplyAssembler::Verdict verdict, std::uint8_t address) {
        using Verdict = protocol::ReplyAssembler::Verdict;
        // Text lines and bytes out of step end no read: its time-out does.
        if (verdict != Verdict::Malformed)
            m_poller->onVerdict(verdict == Verdict::Accepted, address);
        m_watcher->onVerdict(verdict, address);
        // Called for the Malformed verdict too, unlike onVerdict() above, and after the watcher
        // has taken note of the verdict.
        m_poller->onReplyCompleted();
    });
    m_poller->setReadListener([this](const operation::Poller::ReadAttempt& attempt) {
        m_watcher->onReadAttempt(attempt);
    });
    // Lets the watcher hold back a scheduled re-read; the poller asks at the time instead of being
    // told in advance.
    m_poller->setRereadHold([this] { return m_watcher->holdsReread(); });
    // A write held for the line's pacing is followed from when it went out.
    m_poller->setWriteListener([this](const operation::WriteOrder& order, bool sent) { m_watcher->onWriteSent(order, sent); });
    // Addresses 1 to 3 have a panel, so address 2 greys or restores m_panelViews[1], while address
    // 7 touches no panel. notePresence() is told in both cases, since alarms are not tied to the
    // panels.
    m_poller->setPresenceListener([this](int address, operation::MeterPresence::Change change) {
        if (address >= 1 && address <= registers::ChannelPanels::kChannels)
            m_panelViews[static_cast<std::size_t>(address - 1)]->setOffline(change
                                                                            == operation::MeterPresence::Change::WentOffline);
        notePresence(address, change);
    });

    connect(&m_link, &link::SerialLink::byteReceived, this, &MainWindow::onByteReceived);
    connect(&m_link, &link::SerialLink::statusChanged, this, &MainWindow::onLinkStatus);
    connect(&m_link, &link::SerialLink::deviceLost, this, [this] { m_connection->onDeviceLost(); });

    connect(m_connectButton, &QPushButton::clicked, this, [this] { m_connection->onConnectClicked(); });
    connect(m_readButton, &QPushButton::clicked, this, [this] { m_poller->onReadClicked(); });
    // The result of sending is passed straight on, so the watcher learns of the mode command
    // together with its outcome.
    connect(m_modeButton, &QPushButton::clicked, this, [this] { m_watcher->onModeCommand(m_poller->sendModeCommand()); });
    // clicked, not toggled: the controller's untickAutoRefresh uses setChecked(false), which does
    // not emit clicked, so applyAutoRefresh() runs here for the operator's own clicks and not for
    // that change.
    connect(m_autoRefresh, &QCheckBox::clicked, this, [this] {
        m_poller->applyAutoRefresh();
        noteIntervalBelowLine();
    });
    // textChanged, unlike textEdited, is also emitted when code sets the text, so an interval set
    // by the program is followed like a typed one.
    connect(m_interval, &QLineEdit::textChanged, this, [this] {
        m_poller->onIntervalChanged();
        noteIntervalBelowLine();
    });
    connect(m_languageButton, &QToolButton::clicked, this, &MainWindow::toggleLanguage);

    connect(m_tableEvents, &TableEditEvents::beginEdit, this, [this](int row) { m_editor->onBeginEdit(row); });
    connect(m_tableEvents, &TableEditEvents::endEdit, this, [this](int row) { m_editor->onEndEdit(row); });
    connect(m_tableEvents, &TableEditEvents::gotFocus, this, [this] { m_editor->onTableGotFocus(); });
    // Moving to another row commits the edit still open, so a half-finished entry is not carried
    // along to the new row.
    connect(m_tableEvents, &TableEditEvents::currentRowChanged, this, [this] { m_editor->commitEdit(); });
}

// The configured ports are loaded into the resolver before the link and the port box receive it,
// and the box has its resolver before its stored index is selected. The command-line ports were
// entered earlier, in the constructor.
void MainWindow::onWindowCreated()
{
    m_editor->reset();
    m_catalogue.loadDefaults();
    m_settings.loadConfiguredPorts(m_resolver);
    m_link.setPortResolver(&m_resolver);
    m_comPort->setPortResolver(&m_resolver);
    widgets::setComboIndex(*m_deviceId, m_settings.storedIndex(settings::SettingsStore::kDeviceIdSetting));
    widgets::setComboIndex(*m_comPort, m_settings.storedIndex(settings::SettingsStore::kComPortSetting));
    m_choices->restoreAndFollow();
    showLinkStatus(m_link.lastStatus());
    showFrameCounts();
}

// Takes one byte from the link through the assembler, the poller and the watcher in that order. In
// listen-only mode it returns before any of them.
void MainWindow::onByteReceived(quint8 byte)
{
    // Another master's requests and the replies to them: the traffic monitor
    // pairs them; counted into 75-byte frames they would be nonsense.
    if (m_link.listenOnly())
        return;
    m_assembler.onByteReceived(byte);
    // The gate is read after the assembler has handled the byte, so it reflects the state this
    // byte left behind.
    if (m_assembler.editingGate())
        m_poller->onUnframedByte();
    m_watcher->onByte(byte);
    // Comparing with the counts last shown avoids redrawing the label for bytes that complete no
    // verdict; a change in either the accepted or the rejected count is enough.
    if (m_assembler.framesAccepted() != m_shownAccepted || m_assembler.framesRejected() != m_shownRejected)
        showFrameCounts();
}

} // namespace meter::console
