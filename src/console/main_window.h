#pragma once

// The console's one window and the objects behind it, by the library that
// holds each (src/<library>/, namespace meter::<library>).
//
//   link::SerialLink (`端口1`)    owns the serial device on a reader thread and
//                               hands every received byte to the UI thread, in order.
//   protocol::ReplyAssembler    counts received bytes into 75-byte read replies
//                               and passes each well-formed one on.
//   registers::RegisterDecoder  rebuilds the register table from a reply, scaled
//                               by the RegisterCatalogue.
//   registers::ChannelPanels    copy the values of the meter that answered into
//                               its ChannelPanelView.
//   operation::Poller           when a read goes out, to which address, the
//                               read-back re-read after a write and the mode command.
//   ConnectionController        the connect button's toggle: open, close, store
//                               the choices in the SettingsStore.
//   settings::SettingsStore     the settings file, read without blocking; what it
//                               finds wrong is shown by the SettingsStatusLabel.
//   OperatorChoices             keeps the interval text and the channel ticks in
//                               the SettingsStore.
//   widgets::LinkIndicator (`外形框1`) shows the LinkState that gates the requests.
//   PeriodTimer `时钟1`/`时钟2`    the re-read after a write and auto-refresh;
//                               a one-shot QTimer holds a read click or a write for the pause.
//   operation::RegisterEditor   writes the register whose first cell the operator
//                               edited, then has the meter read back.
//   TableEditEvents             turns the table view's editor and focus traffic
//                               into the editor's four events.
//   traffic_view::TrafficFeed   every chunk the link writes or reads becomes
//                               frames with verdicts and counters (and trace
//                               lines); TrafficWindow shows them, made when first opened.
//   language::LanguageSwitcher  the translators of the chosen language; on the
//                               LanguageChange that follows, every widget
//                               rebuilds its texts and the decoder rewrites the
//                               words of the last reply.
//   LineWatcher                 says what the line really did (operation's
//                               ReplyWatch, Freshness, WriteFollowUp): no reply,
//                               bad checksums, a reply from another meter, stale
//                               values in grey, what became of a write.
//   RecordStrip                 the strip below the form and its recording: a
//                               CSV row for every accepted reply while the
//                               operator records, the questions before a file
//                               is touched or the window closed, the summary.
//   StatusMessages              the status bar's port, alarm and write messages
//                               and the passing note (StatusNote: an alarm, a
//                               session's end, a short interval), sharing its
//                               width by StatusPriority.
//   trend::TrendWindow          the live chart of every meter's readings, fed
//                               from start-up so that it has history when opened.
//   operation::ListenSession    with "listen only" ticked, the link opens the port
//                               without ever writing; what another master's
//                               exchanges tell fills the table, the panels, the
//                               trend and the recording.
//   session::SessionWatch       the test session and the alarms the session
//                               dialog asked for, fed every reading; when the
//                               session ends the recording is closed and the
//                               report written. DesktopNotifier says an alarm and
//                               the session's end on the desktop.
//
// Unqualified names are this library's (console/). The constructor builds the
// form (places in form_places.h) and then wires one collaborator at a time:
// wirePoller(), wireConnection(), wireLineWatcher(), wireRecording(),
// wireEditor(), wireStatusBar(), wire().
//
// MainWindow builds the controls, owns these objects and wires them; the logic
// lives in them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QMainWindow>

#include "language/language_switcher.h"
#include "operation/meter_presence.h"
#include "operation/poller.h"
#include "link/port_resolver.h"
#include "console/recording_session.h"
#include "console/status_priority.h"
#include "protocol/reply_assembler.h"
#include "registers/channel_panel.h"
#include "registers/register_catalogue.h"
#include "link/serial_link.h"
#include "settings/settings_store.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QTimer;
class QToolButton;
namespace meter::operation {
class ListenSession;
class RegisterEditor;
}
namespace meter::recording { struct Reading; }
namespace meter::registers { class RegisterDecoder; }
namespace meter::traffic { class TraceFile; }
namespace meter::traffic_view {
class TrafficFeed;
class TrafficWindow;
}
namespace meter::trend { class TrendWindow; }
namespace meter::session {
class SessionWatch;
struct AlarmEvent;
struct AlarmSpec;
struct SessionConfig;
}
namespace meter::widgets {
class AutoRefreshCheckBox;
class FrameCountsLabel;
class LinkIndicator;
class MessageLabel;
class PortComboBox;
class SettingsStatusLabel;
class StatusLineLabel;
}

namespace meter::recording { struct Reading; }

namespace meter::console {

class ChannelPanelView;
class ConnectionController;
class LineWatcher;
class OperatorChoices;
class PeriodTimer;
class QtRegisterTable;
class RecordStrip;
class RecordingSession;
class StatusMessages;
class StatusNote;
class RegisterTableView;
class TableEditEvents;

/// What the process hands the window at start-up.
struct ConsoleOptions {
    /// `--port COMn=PATH`, in the order given.
    std::vector<std::pair<int, QString>> commandLinePorts;
    /// Empty: the real monotonic clock and the real pause.
    operation::Poller::Clock clock;
    operation::Poller::Pause pause;
    /// `--trace FILE`, already open; empty: no trace.
    std::shared_ptr<traffic::TraceFile> trace;
    /// `--lang`: this run's language, over the one in the settings file.
    std::optional<registers::TextLanguage> language;
    /// Reopen the port when the device or the gateway comes back (--no-reconnect: off).
    bool reconnect = true;
    /// `--listen`: "listen only" ticked from the start.
    bool listen = false;
    /// The reader, the lock folder and the system's trees, settled at start-up.
    link::LinkSetup link;
};

/// A run started from the command line with no clicks, in meter-log's
/// option names: what the operator would otherwise choose before starting.
struct UnattendedStart {
    /// `--com n`: the COM number to open; none keeps the stored one.
    std::optional<int> comPort;
    /// `--meters`: the channels to tick, 1 to 3; none keeps the stored ticks.
    std::optional<std::vector<int>> meters;
    /// `--interval SECONDS`: auto-refresh at that period.
    std::optional<QString> intervalSeconds;
    /// `--connect`: open the port at start.
    bool connect = false;
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(const ConsoleOptions& options = ConsoleOptions(), QWidget* parent = nullptr);
    ~MainWindow() override;

    static QString caption();

    operation::Poller& poller() { return *m_poller; }
    const protocol::ReplyAssembler& replyAssembler() const { return m_assembler; }
    link::SerialLink& serialLink() { return m_link; }
    const link::PortResolver& portResolver() const { return m_resolver; }
    traffic_view::TrafficFeed& trafficFeed() { return *m_traffic; }
    /// Made and shown on the first open; null before.
    traffic_view::TrafficWindow* trafficWindow() { return m_trafficWindow.get(); }
    void openTraffic();
    registers::TextLanguage language() const { return m_languages.language(); }

    /// Starts recording to `path`, as the record button does once a file is
    /// chosen (by the rule for every file written: see RecordingSession);
    /// false, with the reason in the session, when it is not written.
    bool startRecording(const QString& path,
                        RecordingSession::Existing existing = RecordingSession::Existing::Keep,
                        recording::CsvLayout layout = recording::CsvLayout::Replies);
    const RecordingSession& recording() const;
    /// Stops a recording still running as the program ends; the summary of
    /// a recording the closing ended, or empty.
    QString finishRecording();
    trend::TrendWindow& trendWindow() { return *m_trend; }
    /// The port is open and only listened to.
    bool listening() const;
    const operation::ListenSession& listenSession() const { return *m_listenSession; }
    /// A trend window of its own for a recorded file.
    trend::TrendWindow* openRecordedFile(const QString& path);
    /// Makes the choices of `start` as the operator would with the controls:
    /// the port, the ticks, the interval, then connects and, with an interval,
    /// starts auto-refresh. The choices are remembered as the controls' are.
    void startUnattended(const UnattendedStart& start);

    /// Starts a test session recorded to `path`, which must be new or empty,
    /// as the session dialog does; false, said in the strip, when it cannot.
    bool startSession(const session::SessionConfig& config, const std::vector<session::AlarmSpec>& alarms,
                      const QString& path);
    /// The session and alarms in progress; null before the first.
    const session::SessionWatch* sessionWatch() const { return m_watch.get(); }
    /// Ends a running session as the operator does.
    void stopSession();

protected:
    void changeEvent(QEvent* event) override;
    /// Closed by hand while recording, the window asks first.
    void closeEvent(QCloseEvent* event) override;

private:
    void retranslateUi();
    /// Switches to the other language and remembers it.
    void toggleLanguage();
    void setConnectCaption(const QString& sourceCaption);
    void buildControls(QWidget* client);
    void buildStatusBar();
    void wireStatusBar();
    void wirePoller(const ConsoleOptions& options);
    void wireConnection(const ConsoleOptions& options);
    void wireLineWatcher();
    void wireEditor();
    void wire();
    void buildPorts();
    void retranslatePorts();
    void openPortsDialog();
    void openLineSettings(int n, QWidget* parent);
    /// The port's stored timing goes to the poller and the traffic monitor;
    /// `opened`: the port has just opened, so the open delay starts.
    void applyLineTiming(int port, bool opened);
    void onWindowCreated();
    void onByteReceived(quint8 byte);
    void showFrameCounts();
    /// An interval shorter than a read takes on the line is not a rate the
    /// line can keep: the status bar says what happens instead.
    void noteIntervalBelowLine();
    /// The link reported a status: a fresh open resets who answers.
    void onLinkStatus(const link::LinkStatus& status);
    /// Draws the status line only, as often as the texts are redrawn.
    void showLinkStatus(const link::LinkStatus& status);
    void buildTraffic(const ConsoleOptions& options);

    // Recording and trends (main_window_recording.cpp).
    void wireRecording();
    void buildTrend();
    void onReplyShown();
    /// A reading for the recording and the trend, however it was come by.
    void showReading(const recording::Reading& reading);

    // Listening to a bus another master drives (main_window_listening.cpp).
    void buildListening(const ConsoleOptions& options);
    /// The controls that would send, off while listening, with the reason.
    void applyListening();
    void showListenStatus();
    void retranslateListening();
    void showTrendWindow();

    // Test sessions and alarms (main_window_session.cpp).
    void onSessionClicked();
    void feedSession(const recording::Reading& reading);
    /// The offline alarms follow the poller's presence, the panels' rule.
    void notePresence(int address, operation::MeterPresence::Change change);
    void followPresence();
    void showAlarms(const std::vector<session::AlarmEvent>& events);
    void onSessionTick();
    void endSession();
    void showSessionState();
    /// A passing note in the status bar, beside the port's state.
    void say(const QString& text, StatusRank rank = StatusRank::Info);
    /// A session's end reason as the window says it (session::EndReason).
    static QString sessionEndReasonText(int reason);

    settings::SettingsStore m_settings;
    language::LanguageSwitcher m_languages;
    link::PortResolver m_resolver;
    protocol::ReplyAssembler m_assembler;
    registers::RegisterCatalogue m_catalogue;
    registers::ChannelPanels m_panels;

    // Controls, owned by the widget tree.
    QLabel* m_comLabel = nullptr;
    widgets::PortComboBox* m_comPort = nullptr;
    QLabel* m_deviceIdLabel = nullptr;
    QComboBox* m_deviceId = nullptr;
    widgets::LinkIndicator* m_indicator = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_modeButton = nullptr;
    widgets::AutoRefreshCheckBox* m_autoRefresh = nullptr;
    QLineEdit* m_interval = nullptr;
    QPushButton* m_readButton = nullptr;
    std::array<ChannelPanelView*, registers::ChannelPanels::kChannels> m_panelViews{};
    RegisterTableView* m_tableView = nullptr;
    QComboBox* m_baudRate = nullptr; // hidden: the line always runs at its "9600"
    widgets::StatusLineLabel* m_linkStatus = nullptr;
    widgets::FrameCountsLabel* m_frameCounts = nullptr;
    widgets::SettingsStatusLabel* m_settingsStatus = nullptr;
    QToolButton* m_languageButton = nullptr;
    /// The connect button's caption in the source language: the controller's
    /// state, whatever language the button shows it in.
    QString m_connectCaption;
    QString m_intervalNote; // the status bar's note about the interval, while it shows
    static constexpr int kIntervalNoteMs = 8000;
    widgets::MessageLabel* m_alarm = nullptr;
    widgets::MessageLabel* m_writeStatus = nullptr;
    widgets::MessageLabel* m_tableSource = nullptr;
    StatusMessages* m_messages = nullptr;
    StatusNote* m_note = nullptr;

    PeriodTimer* m_readBackTimer = nullptr;
    PeriodTimer* m_autoRefreshTimer = nullptr;
    QTimer* m_heldRequestTimer = nullptr; // a read click or a write waiting for the line's pacing

    std::unique_ptr<QtRegisterTable> m_table;
    std::unique_ptr<registers::RegisterDecoder> m_decoder;
    std::unique_ptr<operation::Poller> m_poller;
    std::unique_ptr<ConnectionController> m_connection;
    std::unique_ptr<LineWatcher> m_watcher;
    std::unique_ptr<operation::RegisterEditor> m_editor;
    std::unique_ptr<OperatorChoices> m_choices;
    TableEditEvents* m_tableEvents = nullptr;
    std::uint64_t m_shownAccepted = 0;
    std::uint64_t m_shownRejected = 0;

    std::unique_ptr<traffic_view::TrafficFeed> m_traffic;
    // After the feed, so that it goes first: it reads the feed to the end.
    std::unique_ptr<traffic_view::TrafficWindow> m_trafficWindow;
    std::unique_ptr<RecordStrip> m_strip;
    QAction* m_portsAction = nullptr;
    trend::TrendWindow* m_trend = nullptr;
    std::unique_ptr<session::SessionWatch> m_watch;
    /// Where the ended session's report went, or why it did not.
    QString m_reportPath;
    QString m_reportError;
    /// Why the last session could not start (a file in the way), until the next one.
    QString m_sessionRefusal;
    QTimer* m_sessionTimer = nullptr;

    QCheckBox* m_listen = nullptr;
    QLabel* m_listenStatus = nullptr;
    std::unique_ptr<operation::ListenSession> m_listenSession;

    // Last, so that it closes first: no byte reaches the objects above once
    // they are being torn down.
    link::SerialLink m_link;
};

} // namespace meter::console
