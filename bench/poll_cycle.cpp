// poll_cycle: the console end to end against a simulated meter in another
// process. The real main window (its SerialLink on the reader that
// METER_SERIAL_READER picks, POSIX by default; the reply assembler, the
// decoder, the Qt register table and the channel panels) reads slave 1 of a
// paced meter-sim back to back, and prints one JSON line:
//
//   cycle            from one decoded frame to the next: the request, the
//                    simulator's turnaround, the reply on the line, and all
//                    the console does with them, the repaint included. Each
//                    next read goes out as soon as the frame before has been
//                    decoded and drawn: sent straight from the decode, its
//                    blocking send would sit between the decode and the
//                    repaint, which no real read (auto-refresh, the read
//                    button) has
//   latency          from the moment the serial link's reader thread read the
//                    reply's last byte to the end of the repaint that puts the
//                    new values on the screen (decode_latency: to the moment
//                    the table and the panel fields hold them)
//   cpu_ms_per_read  CPU time of the whole process, every thread, user and
//                    system, from the first decoded frame to the last
//
// With --idle S it instead connects, reads three times so that the table is
// filled, and then measures S seconds of doing nothing. With --traffic R it
// reads N times in each of three states, R rounds: without the traffic
// monitor, with it and its window closed, with the window open, over a log
// filled to its 20,000 frames first; one JSON line
// a state, with its CPU per read over the one without.
//
// With --traffic-window closed|open the traffic log is first filled to its
// 20,000 frames, as after half an hour of polling, and with `open` the traffic
// window is shown before the reads (or the auto-refresh) begin: for
// bench/ab.sh, which compares the two states from outside.
//
// With --recording it reads N times as above, then starts recording to a
// temporary file, opens the trend window and reads N times more: one line for
// each half and one with what recording and the chart added.
//
// With --auto-refresh S it ticks the window's auto-refresh at the interval
// text S and polls until it is stopped; bench/fair_compare.py times it from
// outside, by the simulator's request stamps and /proc.
//
//   poll_cycle [--reads N [--recording | --traffic R] | --idle S | --auto-refresh S] [--sim PROGRAM | --device PATH]
//              [--turnaround MS] [--vary] [--traffic-window closed|open]
//
// With --vary the simulated meter moves its voltage and current on every
// reply, as a live meter's do; without it every reply is the same.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QProcessEnvironment>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "cycle_stats.h"
#include "paced_reads.h"
#include "console/main_window.h"
#include "console/recording_session.h"
#include "trend/trend_window.h"
#include "link/serial_link.h"
#include "sim_process.h"
#include "traffic_view/traffic_feed.h"
#include "traffic_view/traffic_window.h"

using namespace meter::console;
using namespace meter::link;
using namespace meter::traffic_view;
using namespace meter::trend;
using namespace meter::protocol;
using namespace meter::traffic;

namespace {

/// A read that has not completed this long after its request counts as
/// failed and is sent again; the poller lets a read out after a second of
/// silence.
constexpr int kReadTimeoutMs = 2000;
constexpr int kIdleWarmUpReads = 3;
constexpr int kIdleSettleMs = 1000;
constexpr int kRssCheckpointReads = 100;
constexpr int kSettleReads = 10; // after switching the traffic monitor's state
constexpr auto kNextRead = static_cast<QEvent::Type>(QEvent::User + 1);

struct Options {
    int reads = 300;
    std::optional<int> idleSeconds;
    std::optional<int> trafficRounds;
    std::optional<bool> trafficWindowOpen;
    bool recording = false;
    std::optional<std::string> autoRefresh; // the interval box's text
    std::string simProgram = METER_SIM_PROGRAM;
    std::string device;
    int turnaroundMs = 3;
    bool vary = false;
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--reads" && hasValue)
            options.reads = std::atoi(argv[++i]);
        else if (arg == "--recording")
            options.recording = true;
        else if (arg == "--auto-refresh" && hasValue)
            options.autoRefresh = argv[++i];
        else if (arg == "--idle" && hasValue)
            options.idleSeconds = std::atoi(argv[++i]);
        else if (arg == "--traffic" && hasValue)
            options.trafficRounds = std::atoi(argv[++i]);
        else if (arg == "--traffic-window" && hasValue && (argv[i + 1] == std::string("open") || argv[i + 1] == std::string("closed")))
            options.trafficWindowOpen = argv[++i] == std::string("open");
        else if (arg == "--sim" && hasValue)
            options.simProgram = argv[++i];
        else if (arg == "--device" && hasValue)
            options.device = argv[++i];
        else if (arg == "--turnaround" && hasValue)
            options.turnaroundMs = std::atoi(argv[++i]);
        else if (arg == "--vary")
            options.vary = true;
        else
            return std::nullopt;
    }
    if (options.reads < 1 || (options.idleSeconds && (*options.idleSeconds < 1 || options.recording)) ||
        (options.trafficRounds && (*options.trafficRounds < 1 || options.recording || options.idleSeconds)) ||
        (options.trafficWindowOpen && (options.trafficRounds || options.recording || options.idleSeconds)))
        return std::nullopt;
    return options;
}

double sinceMs(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

long contextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

/// The main window, told when a repaint has been done: all dirty widgets
/// are painted in one UpdateRequest of the top-level window.
class TimedWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    std::function<void()> onRepainted;

protected:
    bool event(QEvent* event) override
    {
        const bool handled = MainWindow::event(event);
        if (event->type() == QEvent::UpdateRequest && onRepainted)
            onRepainted();
        return handled;
    }
};

/// Drives the window's own read path (`Poller::requestRead`, as the read
/// button does) and watches the frames the assembler accepts.
class ReadLoop : public QObject {
public:
    ReadLoop(TimedWindow& window, int reads, std::function<void()> done)
        : m_window(window), m_reads(reads), m_done(std::move(done)),
          m_accepted(window.replyAssembler().framesAccepted()) // a loop after another counts only its own
    {
        m_watchdog.setSingleShot(true);
        m_watchdog.setInterval(kReadTimeoutMs);
        QObject::connect(&m_watchdog, &QTimer::timeout, this, [this] {
            ++m_failed;
            sendRead();
        });
        // After the window's own connection, so the frame has been handled.
        QObject::connect(&m_window.serialLink(), &SerialLink::byteReceived, this, [this] { onByte(); });
        m_window.onRepainted = [this] { onRepainted(); };
    }
    ~ReadLoop() override { m_window.onRepainted = nullptr; }

    void start() { sendRead(); }

protected:
    /// The next read, posted behind the repaint the decode asked for (Qt posts
    /// that at low priority; this comes after it).
    bool event(QEvent* event) override
    {
        if (event->type() != kNextRead)
            return QObject::event(event);
        sendRead();
        return true;
    }

public:
    int failed() const { return m_failed; }
    const std::vector<double>& cycles() const { return m_cycles; }
    const std::vector<double>& decodeLatencies() const { return m_decodeLatencies; }
    const std::vector<double>& screenLatencies() const { return m_screenLatencies; }
    double cpuMsOverReads() const { return m_cpuEnd - m_cpuStart; }
    long rssAtCheckpoint() const { return m_rssAtCheckpoint; }

private:
    void sendRead()
    {
        m_watchdog.start();
        m_window.poller().requestRead();
    }

    void onByte()
    {
        const std::uint64_t accepted = m_window.replyAssembler().framesAccepted();
        if (accepted == m_accepted)
            return;
        m_accepted = accepted;
        const auto now = std::chrono::steady_clock::now();
        const auto lastByteRead = m_window.serialLink().lastBatchReadAt();
        m_decodeLatencies.push_back(std::chrono::duration<double, std::milli>(now - lastByteRead).count());
        m_awaitingRepaint = true;
        m_lastByteRead = lastByteRead;

        if (m_frames == 0) {
            m_cpuStart = bench::processCpuMs();
        } else {
            m_cycles.push_back(std::chrono::duration<double, std::milli>(now - m_lastFrame).count());
        }
        m_lastFrame = now;
        ++m_frames;
        if (m_frames == kRssCheckpointReads + 1)
            m_rssAtCheckpoint = bench::peakRssKib();
        if (static_cast<int>(m_cycles.size()) >= m_reads) {
            m_cpuEnd = bench::processCpuMs();
            m_watchdog.stop();
            QTimer::singleShot(0, this, m_done);
            return;
        }
        QCoreApplication::postEvent(this, new QEvent(kNextRead), Qt::LowEventPriority - 1);
    }

    void onRepainted()
    {
        if (!m_awaitingRepaint)
            return;
        m_awaitingRepaint = false;
        m_screenLatencies.push_back(sinceMs(m_lastByteRead));
    }

    TimedWindow& m_window;
    int m_reads;
    std::function<void()> m_done;
    std::uint64_t m_accepted;
    QTimer m_watchdog;
    int m_frames = 0;
    int m_failed = 0;
    std::chrono::steady_clock::time_point m_lastFrame;
    std::chrono::steady_clock::time_point m_lastByteRead;
    bool m_awaitingRepaint = false;
    std::vector<double> m_cycles;
    std::vector<double> m_decodeLatencies;
    std::vector<double> m_screenLatencies;
    double m_cpuStart = 0;
    double m_cpuEnd = 0;
    long m_rssAtCheckpoint = 0;
};

void printReadFigures(const ReadLoop& loop, int turnaroundMs, const char* mode = nullptr)
{
    const double cycleMean = bench::mean(loop.cycles());
    const auto reads = static_cast<long long>(loop.cycles().size());
    bench::JsonLine json;
    json.text("tool", "meter-console");
    if (mode)
        json.text("mode", mode);
    json
        .integer("reads", reads)
        .integer("failed", loop.failed())
        .number("cycle_ms_mean", cycleMean)
        .number("cycle_ms_p99", bench::percentile(loop.cycles(), 99))
        .number("line_min_ms", bench::kLineMinMs)
        .number("ratio", cycleMean / bench::kLineMinMs)
        .number("latency_ms_p50", bench::percentile(loop.screenLatencies(), 50))
        .number("latency_ms_p99", bench::percentile(loop.screenLatencies(), 99))
        .number("cpu_ms_per_read", loop.cpuMsOverReads() / static_cast<double>(reads))
        .integer("peak_rss_kib", bench::peakRssKib())
        .integer("sim_turnaround_ms", turnaroundMs)
        .number("decode_latency_ms_p50", bench::percentile(loop.decodeLatencies(), 50))
        .number("decode_latency_ms_p99", bench::percentile(loop.decodeLatencies(), 99))
        .number("latency_ms_max", bench::percentile(loop.screenLatencies(), 100));
    if (loop.rssAtCheckpoint() > 0)
        json.integer("peak_rss_kib_at_100", loop.rssAtCheckpoint());
    std::cout << json.str() << std::endl;
}

/// The log full from the start, as after half an hour of polling: made-up
/// reads that end now, before the real ones come in.
void fillTrafficLog(TimedWindow& window)
{
    TrafficMonitor& monitor = window.trafficFeed().monitor();
    const int fill = static_cast<int>(monitor.log().capacity() / 2);
    PacedReads filler(PacedReads::Clock::now() - fill * PacedReads::kPeriod,
                      QDateTime::currentMSecsSinceEpoch() - fill * PacedReads::kPeriod.count());
    for (int i = 0; i < fill; ++i)
        filler.next([&](const LineChunk& chunk) { monitor.onChunk(chunk); },
                    [&](PacedReads::Clock::time_point at) { monitor.advance(at); });
}

/// What the traffic monitor costs: `reads` reads in each of three states,
/// round after round so that the machine's load drifts over all of them
/// alike: without the monitor (the link's chunks go nowhere), with it and its
/// window closed, and with the window open. The log holds its full 20,000
/// frames throughout.
void runTrafficRounds(TimedWindow& window, int rounds, int reads)
{
    enum Mode { Without, Closed, Open, kModes };
    static constexpr const char* kNames[kModes] = {"without", "closed", "open"};
    std::vector<double> cpuMs[kModes];
    std::vector<double> cycles[kModes];
    int failed[kModes] = {};
    bool connected = true;
    const auto apply = [&](Mode mode) {
        const bool wanted = mode != Without;
        if (wanted && !connected)
            QObject::connect(&window.serialLink(), &SerialLink::lineChunk, &window.trafficFeed(), &TrafficFeed::onChunk);
        if (!wanted && connected)
            QObject::disconnect(&window.serialLink(), &SerialLink::lineChunk, &window.trafficFeed(), nullptr);
        connected = wanted;
        if (mode == Open)
            window.openTraffic();
        else if (window.trafficWindow())
            window.trafficWindow()->hide();
    };
    const auto run = [&](int count, auto&& measured) {
        QEventLoop loop;
        ReadLoop reading(window, count, [&loop] { loop.quit(); });
        reading.start();
        loop.exec();
        measured(reading);
    };
    fillTrafficLog(window);
    apply(Open); // the window made once, before anything is timed
    run(20, [](const ReadLoop&) {});
    for (int round = 0; round < rounds; ++round) {
        for (int m = 0; m < kModes; ++m) {
            const auto mode = static_cast<Mode>(m);
            apply(mode);
            // Untimed: opening the window (its first paint of everything) is
            // a one-off that would otherwise be spread over this state's reads.
            run(kSettleReads, [](const ReadLoop&) {});
            run(reads, [&](const ReadLoop& reading) {
                cpuMs[m].push_back(reading.cpuMsOverReads() / static_cast<double>(reading.cycles().size()));
                cycles[m].insert(cycles[m].end(), reading.cycles().begin(), reading.cycles().end());
                failed[m] += reading.failed();
            });
        }
    }
    const double without = bench::mean(cpuMs[Without]);
    for (int m = 0; m < kModes; ++m) {
        bench::JsonLine json;
        json.text("tool", "meter-console")
            .text("traffic", kNames[m])
            .integer("reads", static_cast<long long>(cycles[m].size()))
            .integer("failed", failed[m])
            .number("cycle_ms_mean", bench::mean(cycles[m]))
            .number("cpu_ms_per_read", bench::mean(cpuMs[m]))
            .number("cpu_ms_per_read_min_round", *std::min_element(cpuMs[m].begin(), cpuMs[m].end()))
            .number("cpu_ms_per_read_max_round", *std::max_element(cpuMs[m].begin(), cpuMs[m].end()))
            .number("added_cpu_ms_per_read", bench::mean(cpuMs[m]) - without);
        std::cout << json.str() << std::endl;
    }
}

/// The same reads twice in one process: plain, then recording to a file with
/// the trend window open, so that the difference is what those two cost.
int readWithAndWithoutRecording(TimedWindow& window, const Options& options)
{
    // exit(), not quit(): quit() closes the windows, and the second half needs
    // the main window on screen as much as the first.
    auto plain = std::make_unique<ReadLoop>(window, options.reads, [] { QCoreApplication::exit(0); });
    plain->start();
    int status = QApplication::exec();
    if (status != 0)
        return status;
    printReadFigures(*plain, options.turnaroundMs, "plain");

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("bench.csv"));
    if (!window.startRecording(file)) {
        std::cerr << "poll_cycle: cannot record to " << file.toStdString() << '\n';
        return 1;
    }
    TrendWindow& trend = window.trendWindow();
    trend.resize(960, 680);
    trend.show();
    QCoreApplication::processEvents();
    if (!window.isVisible() || !trend.isVisible()) {
        std::cerr << "poll_cycle: the windows are not both on screen\n";
        return 1;
    }

    const double plainCpu = plain->cpuMsOverReads() / static_cast<double>(plain->cycles().size());
    const double plainCycle = bench::mean(plain->cycles());
    plain.reset();
    ReadLoop recorded(window, options.reads, [] { QCoreApplication::exit(0); });
    recorded.start();
    status = QApplication::exec();
    printReadFigures(recorded, options.turnaroundMs, "recording+trend");

    const double recordedCpu = recorded.cpuMsOverReads() / static_cast<double>(recorded.cycles().size());
    const double recordedCycle = bench::mean(recorded.cycles());
    bench::JsonLine json;
    json.text("tool", "meter-console")
        .text("mode", "recording+trend minus plain")
        .integer("rows_recorded", static_cast<long long>(window.recording().rows()))
        .number("added_cpu_ms_per_read", recordedCpu - plainCpu)
        .number("added_cycle_ms_mean", recordedCycle - plainCycle)
        .number("cycle_over_line_and_turnaround", recordedCycle / (bench::kLineMinMs + options.turnaroundMs));
    std::cout << json.str() << std::endl;
    window.trendWindow().hide();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: poll_cycle [--reads N [--recording | --traffic ROUNDS] | --idle S | --auto-refresh S] "
                     "[--sim PROGRAM | --device PATH] [--turnaround MS] [--vary] [--traffic-window closed|open]\n";
        return 2;
    }

    // The window stores the operator's choices on connect: keep them out of
    // the user's own configuration.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::unique_ptr<SimProcess> sim;
    std::string device = options->device;
    if (device.empty()) {
        std::vector<std::string> simArgs{"--meters", "1", "--turnaround", std::to_string(options->turnaroundMs)};
        if (options->vary)
            simArgs.emplace_back("--vary");
        sim = std::make_unique<SimProcess>(options->simProgram, simArgs);
        if (sim->devicePath().empty()) {
            std::cerr << "poll_cycle: " << sim->error() << '\n';
            return 1;
        }
        device = sim->devicePath();
    }

    QApplication app(argc, argv);
    ConsoleOptions consoleOptions;
    consoleOptions.link = meter::link::LinkSetup::fromEnvironment(QProcessEnvironment::systemEnvironment());
    // Whatever COM port the window has selected opens the simulator.
    for (int n = 1; n <= 20; ++n)
        consoleOptions.commandLinePorts.emplace_back(n, QString::fromStdString(device));
    TimedWindow window(consoleOptions);
    window.show();

    auto* connectButton = window.findChild<QPushButton*>(QStringLiteral("联机按钮"));
    window.findChild<QComboBox*>(QStringLiteral("设备ID"))->setCurrentIndex(0);
    connectButton->click();
    if (!window.serialLink().isOpen()) {
        std::cerr << "poll_cycle: the console could not open " << device << '\n';
        return 1;
    }

    if (options->trafficWindowOpen) {
        fillTrafficLog(window);
        if (*options->trafficWindowOpen)
            window.openTraffic();
    }

    int status = 0;
    if (options->idleSeconds) {
        const int seconds = *options->idleSeconds;
        double cpuStart = 0;
        long switchesStart = 0;
        auto startedAt = std::chrono::steady_clock::now();
        ReadLoop warmUp(window, kIdleWarmUpReads, [&] {
            QTimer::singleShot(kIdleSettleMs, &window, [&] {
                cpuStart = bench::processCpuMs();
                switchesStart = contextSwitches();
                startedAt = std::chrono::steady_clock::now();
                QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &window, [&] {
                    const double wallMs = sinceMs(startedAt);
                    const double cpuMs = bench::processCpuMs() - cpuStart;
                    bench::JsonLine json;
                    json.text("tool", "meter-console")
                        .text("mode", "idle")
                        .number("seconds", wallMs / 1000.0)
                        .number("cpu_ms", cpuMs)
                        .number("cpu_percent_of_one_core", 100.0 * cpuMs / wallMs)
                        .number("wakeups_per_s", 1000.0 * static_cast<double>(contextSwitches() - switchesStart) / wallMs);
                    std::cout << json.str() << std::endl;
                    QApplication::quit();
                });
            });
        });
        warmUp.start();
        status = QApplication::exec();
    } else if (options->autoRefresh) {
        // The window's own auto-refresh, as an operator sets it, until the
        // process is stopped: timed from outside (bench/fair_compare.py).
        window.findChild<QLineEdit*>(QStringLiteral("隔几秒"))->setText(QString::fromStdString(*options->autoRefresh));
        window.findChild<QCheckBox*>(QStringLiteral("自动读取选择框"))->click();
        status = QApplication::exec();
    } else if (options->trafficRounds) {
        runTrafficRounds(window, *options->trafficRounds, options->reads);
    } else if (options->recording) {
        status = readWithAndWithoutRecording(window, *options);
    } else {
        ReadLoop loop(window, options->reads, [] { QApplication::quit(); });
        loop.start();
        status = QApplication::exec();
        printReadFigures(loop, options->turnaroundMs);
    }
    connectButton->click();
    return status;
}
