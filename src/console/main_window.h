#pragma once

// The console's one window and the objects behind it.
//
//   SerialLink (`端口1`)     owns the serial device on a reader thread and hands
//                            every received byte to the UI thread, in order.
//   ReplyAssembler           counts received bytes into 75-byte read replies and
//                            passes each well-formed one on.
//   RegisterDecoder          rebuilds the register table from a reply, scaled
//                            by the RegisterCatalogue.
//   ChannelPanels            copy the values of the meter that answered into its
//                            ChannelPanelView.
//   Poller                   when a read goes out, to which address, the read-back
//                            re-read after a write and the mode command.
//   ConnectionController     the connect button's toggle: open, close, store the
//                            choices in the SettingsStore.
//   SettingsStore            the settings file, read without blocking; what it
//                            finds wrong is shown by the SettingsStatusLabel.
//   OperatorChoices          keeps the interval text and the channel ticks in
//                            the SettingsStore.
//   LinkIndicator (`外形框1`) shows the LinkState that gates the requests.
//   PeriodTimer `时钟1`/`时钟2` the re-read after a write and auto-refresh.
//   RegisterEditor           writes the register whose first cell the operator
//                            edited, then has the meter read back.
//   TableEditEvents          turns the table view's editor and focus traffic
//                            into the editor's four events.
//   TrafficFeed              every chunk the link writes or reads becomes frames
//                            with verdicts and counters (and trace lines);
//                            TrafficWindow shows them, made when first opened.
//   LanguageSwitcher         the translators of the chosen language; on the
//                            LanguageChange that follows, every widget
//                            rebuilds its texts and the decoder rewrites the
//                            words of the last reply.
//   LineWatcher              says what the line really did: no reply, bad
//                            checksums, a reply from another meter, stale values
//                            in grey, what became of a write.
//   RecordingSession         writes a CSV row for every accepted reply while
//                            the operator records; RecordingControl shows it
//                            in the strip below the form.
//   TrendWindow              the live chart of every meter's readings, fed from
//                            start-up so that it has history when opened.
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
#include "operation/poller.h"
#include "link/port_resolver.h"
#include "protocol/reply_assembler.h"
#include "registers/channel_panel.h"
#include "registers/register_catalogue.h"
#include "link/serial_link.h"
#include "settings/settings_store.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class AutoRefreshCheckBox;
class ChannelPanelView;
class ConnectionController;
class FrameCountsLabel;
class LineWatcher;
class LinkIndicator;
class MessageLabel;
class OperatorChoices;
class PeriodTimer;
class PortComboBox;
class QtRegisterTable;
class RecordingControl;
class RecordingSession;
class TrendWindow;
class RegisterDecoder;
class RegisterEditor;
class RegisterTableView;
class SettingsStatusLabel;
class StatusLineLabel;
class TableEditEvents;
class TraceFile;
class TrafficFeed;
class TrafficWindow;

/// What the process hands the window at start-up.
struct ConsoleOptions {
    /// `--port COMn=PATH`, in the order given.
    std::vector<std::pair<int, QString>> commandLinePorts;
    /// Empty: the real monotonic clock and the real pause.
    Poller::Clock clock;
    Poller::Pause pause;
    /// `--trace FILE`, already open; empty: no trace.
    std::shared_ptr<TraceFile> trace;
    /// `--lang`: this run's language, over the one in the settings file.
    std::optional<TextLanguage> language;
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 698;
    static constexpr int kClientHeight = 541;

    explicit MainWindow(const ConsoleOptions& options = ConsoleOptions(), QWidget* parent = nullptr);
    ~MainWindow() override;

    static QString caption();

    Poller& poller() { return *m_poller; }
    const ReplyAssembler& replyAssembler() const { return m_assembler; }
    SerialLink& serialLink() { return m_link; }
    const PortResolver& portResolver() const { return m_resolver; }
    TrafficFeed& trafficFeed() { return *m_traffic; }
    /// Made and shown on the first open; null before.
    TrafficWindow* trafficWindow() { return m_trafficWindow.get(); }
    void openTraffic();
    TextLanguage language() const { return m_languages.language(); }

    /// Starts recording to `path`, as the record button does once a file is
    /// chosen; false, with the reason in the session, when it cannot be made.
    bool startRecording(const QString& path);
    const RecordingSession& recording() const { return *m_recording; }
    TrendWindow& trendWindow() { return *m_trend; }
    /// A trend window of its own for a recorded file.
    TrendWindow* openRecordedFile(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    /// Switches to the other language and remembers it.
    void toggleLanguage();
    void setConnectCaption(const QString& sourceCaption);
    void buildControls(QWidget* client);
    void buildStatusBar();
    void wire();
    void onWindowCreated();
    void onByteReceived(quint8 byte);
    void showFrameCounts();
    void showLinkStatus(const LinkStatus& status);
    void buildTraffic(const ConsoleOptions& options);

    // Recording and trends (main_window_recording.cpp).
    void buildRecording();
    /// The line's alarm label also says why a recording stopped, until the
    /// line has news of its own or a recording starts again.
    void shareAlarmWithRecording();
    void noteRecordingState();
    bool showsRecordingFailure() const;
    QString recordingFailureText(const QString& fileName) const;
    void onReplyShown();
    void onRecordClicked();
    void showTrendWindow();

    SettingsStore m_settings;
    LanguageSwitcher m_languages;
    PortResolver m_resolver;
    ReplyAssembler m_assembler;
    RegisterCatalogue m_catalogue;
    ChannelPanels m_panels;

    // Controls, owned by the widget tree.
    QLabel* m_comLabel = nullptr;
    PortComboBox* m_comPort = nullptr;
    QLabel* m_deviceIdLabel = nullptr;
    QComboBox* m_deviceId = nullptr;
    LinkIndicator* m_indicator = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_modeButton = nullptr;
    AutoRefreshCheckBox* m_autoRefresh = nullptr;
    QLineEdit* m_interval = nullptr;
    QPushButton* m_readButton = nullptr;
    std::array<ChannelPanelView*, ChannelPanels::kChannels> m_panelViews{};
    RegisterTableView* m_tableView = nullptr;
    QComboBox* m_baudRate = nullptr; // hidden: the line always runs at its "9600"
    StatusLineLabel* m_linkStatus = nullptr;
    FrameCountsLabel* m_frameCounts = nullptr;
    SettingsStatusLabel* m_settingsStatus = nullptr;
    QToolButton* m_languageButton = nullptr;
    /// The connect button's caption in the source language: the controller's
    /// state, whatever language the button shows it in.
    QString m_connectCaption;
    MessageLabel* m_alarm = nullptr;
    MessageLabel* m_writeStatus = nullptr;
    MessageLabel* m_tableSource = nullptr;

    PeriodTimer* m_readBackTimer = nullptr;
    PeriodTimer* m_autoRefreshTimer = nullptr;

    std::unique_ptr<QtRegisterTable> m_table;
    std::unique_ptr<RegisterDecoder> m_decoder;
    std::unique_ptr<Poller> m_poller;
    std::unique_ptr<ConnectionController> m_connection;
    std::unique_ptr<LineWatcher> m_watcher;
    std::unique_ptr<RegisterEditor> m_editor;
    std::unique_ptr<OperatorChoices> m_choices;
    TableEditEvents* m_tableEvents = nullptr;
    std::uint64_t m_shownAccepted = 0;
    std::uint64_t m_shownRejected = 0;

    std::unique_ptr<TrafficFeed> m_traffic;
    // After the feed, so that it goes first: it reads the feed to the end.
    std::unique_ptr<TrafficWindow> m_trafficWindow;
    std::unique_ptr<RecordingSession> m_recording;
    RecordingControl* m_recordingControl = nullptr;
    QToolBar* m_recordingStrip = nullptr;
    TrendWindow* m_trend = nullptr;
    /// The line's alarm count when the recording failed.
    std::optional<std::uint64_t> m_failedAtAlarm;

    // Last, so that it closes first: no byte reaches the objects above once
    // they are being torn down.
    SerialLink m_link;
};
