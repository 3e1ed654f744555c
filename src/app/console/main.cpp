#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include "language/language_switcher.h"
#include "console/main_window.h"
#include "console/recording_session.h"
#include "trend/trend_window.h"
#include "link/link_address.h"
#include "link/port_resolver.h"
#include "sim/pty_bus_server.h"
#include "traffic/trace_file.h"

using namespace meter::console;
using namespace meter::language;
using namespace meter::link;
using namespace meter::sim;
using namespace meter::traffic;
using namespace meter::trend;

namespace {

/// How the screenshots in docs/ are made (with --lang for each language):
/// connects, ticks the three channels and auto-refresh every second, and grabs
/// the window (or `grabbed`, another of its windows) into `path` once it has
/// been reading for `delayMs`, right after `beforeGrab`, then quits.
void scheduleScreenshot(MainWindow& window, const QString& path, int delayMs, QWidget* grabbed = nullptr,
                        std::function<void()> beforeGrab = {})
{
    QTimer::singleShot(0, &window, [&window] {
        window.findChild<QPushButton*>(QStringLiteral("联机按钮"))->click();
        // Ticked, not clicked: the ticks may come back ticked from the last run.
        for (const char* name : {"选择框1", "选择框2", "选择框3"})
            window.findChild<QCheckBox*>(QString::fromUtf8(name))->setChecked(true);
        window.findChild<QLineEdit*>(QStringLiteral("隔几秒"))->setText(QStringLiteral("1"));
        window.findChild<QCheckBox*>(QStringLiteral("自动读取选择框"))->click();
    });
    QWidget* shown = grabbed ? grabbed : &window;
    QTimer::singleShot(delayMs, &window, [shown, path, beforeGrab] {
        if (beforeGrab)
            beforeGrab();
        const bool saved = shown->grab().save(path);
        if (!saved)
            std::fprintf(stderr, "meter-console: cannot write %s\n", qPrintable(path));
        QApplication::exit(saved ? 0 : 1);
    });
}

struct CommandLine {
    QCommandLineOption simulate;
    QCommandLineOption port;
    QCommandLineOption screenshot;
    QCommandLineOption screenshotDelay;
    QCommandLineOption trace;
    QCommandLineOption language;
    QCommandLineOption record;
    QCommandLineOption open;
    QCommandLineOption trendScreenshot;
    QCommandLineOption noReconnect;
    QCommandLineOption listen;
};

/// --record, before the window shows. A recording that was asked for and
/// cannot be made is an error: a scripted run must not go on without the file
/// it relies on.
bool startRecordingOption(MainWindow& window, const QCommandLineParser& parser, const CommandLine& options)
{
    if (!parser.isSet(options.record) || window.startRecording(parser.value(options.record)))
        return true;
    std::fprintf(stderr, "meter-console: cannot record to %s: %s\n", qPrintable(parser.value(options.record)),
                 qPrintable(window.recording().failure()));
    return false;
}

CommandLine describeCommandLine(QCommandLineParser& parser)
{
    CommandLine options{
        QCommandLineOption(QStringLiteral("simulate"),
                           QStringLiteral("Serve three simulated meters (addresses 1, 2 and 3) on a pseudo-terminal "
                                          "and map COM1 to it.")),
        QCommandLineOption(QStringLiteral("port"),
                           QStringLiteral("Open PATH for COM port n, a device or a gateway's rtu+tcp://HOST:PORT "
                                          "or tcp://HOST[:PORT] (Modbus TCP, port 502 by default); may be given for "
                                          "several ports, e.g. --port COM1=/dev/ttyUSB0 --port COM2=tcp://10.0.0.7."),
                           QStringLiteral("COMn=PATH")),
        QCommandLineOption(QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE and quit."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("screenshot-delay"), QStringLiteral("Milliseconds before the screenshot."),
                           QStringLiteral("ms"), QStringLiteral("5000")),
        QCommandLineOption(QStringLiteral("trace"),
                           QStringLiteral("Write every frame on the line to FILE as it happens, one line a frame: "
                                          "time, TX/RX, bytes, verdict, response and duration in ms."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("lang"),
                           QStringLiteral("Window language for this run: zh (Chinese, the default) or en (English). "
                                          "The switch in the status bar changes it and remembers the choice."),
                           QStringLiteral("zh|en")),
        QCommandLineOption(QStringLiteral("record"),
                           QStringLiteral("Record every reading to FILE (CSV) from the start."), QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("open"),
                           QStringLiteral("Show a recorded FILE in a trend window; may be given more than once."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("screenshot-trend"),
                           QStringLiteral("Save the trend window to FILE and quit."), QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("no-reconnect"),
                           QStringLiteral("When the device or the gateway goes away, disconnect instead of "
                                          "reopening it as soon as it is back.")),
        QCommandLineOption(QStringLiteral("listen"),
                           QStringLiteral("Tick \"listen only\": on connecting, the port is read and never written "
                                          "(RTS and DTR off), for a bus another master already polls.")),
    };
    options.screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
    options.trendScreenshot.setFlags(QCommandLineOption::HiddenFromHelp);
    options.screenshotDelay.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.setApplicationDescription(QStringLiteral("Modbus RTU console for the ZEPO-12864 DC panel meter."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.simulate);
    parser.addOption(options.port);
    parser.addOption(options.screenshot);
    parser.addOption(options.screenshotDelay);
    parser.addOption(options.trace);
    parser.addOption(options.language);
    parser.addOption(options.record);
    parser.addOption(options.open);
    parser.addOption(options.trendScreenshot);
    parser.addOption(options.noReconnect);
    parser.addOption(options.listen);
    return options;
}

bool wantsHelpOrVersion(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // --help and --version answer without a display, as a command-line tool does.
    const bool onlyAsking = wantsHelpOrVersion(argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (onlyAsking)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("meter-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The desktop entry's name: Wayland's app id and the dock's match for the
    // window (X11 matches StartupWMClass, the WM_CLASS "meter-console", instead).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.zepotron.MeterConsole"));

    QCommandLineParser parser;
    const CommandLine options = describeCommandLine(parser);
    parser.process(*app);
    if (onlyAsking)
        return 0;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    ConsoleOptions console;
    console.listen = parser.isSet(options.listen);
    for (const QString& value : parser.values(options.port)) {
        const auto mapping = PortResolver::parsePortOption(value);
        if (mapping && !meter::link::LinkAddress::parse(mapping->second)) {
            std::fprintf(stderr, "meter-console: --port: '%s' is no device path, rtu+tcp://HOST:PORT or tcp://HOST[:PORT]\n",
                         qPrintable(mapping->second));
            return 2;
        }
        if (!mapping) {
            std::fprintf(stderr, "meter-console: --port wants COMn=PATH, not '%s'\n", qPrintable(value));
            return 2;
        }
        console.commandLinePorts.push_back(*mapping);
    }
    console.reconnect = !parser.isSet(options.noReconnect);
    if (parser.isSet(options.language)) {
        console.language = LanguageSwitcher::fromCode(parser.value(options.language));
        if (!console.language) {
            std::fprintf(stderr, "meter-console: --lang wants zh or en, not '%s'\n",
                         qPrintable(parser.value(options.language)));
            return 2;
        }
    }

    if (parser.isSet(options.trace)) {
        const QString path = parser.value(options.trace);
        auto trace = std::make_shared<TraceFile>();
        std::string error;
        if (!trace->open(path.toLocal8Bit().toStdString(), &error)) {
            std::fprintf(stderr, "meter-console: cannot write the trace file '%s': %s\n", qPrintable(path),
                         error.c_str());
            return 2;
        }
        console.trace = std::move(trace);
    }

    // Made before the window, so it goes after it: the link closes while the
    // simulated line is still there.
    std::unique_ptr<PtyBusServer> bus;
    if (parser.isSet(options.simulate)) {
        BusOptions busOptions;
        busOptions.addresses = {1, 2, 3};
        busOptions.pacing = true;
        bus = std::make_unique<PtyBusServer>(busOptions);
        std::string error;
        if (!bus->start(&error)) {
            std::fprintf(stderr, "meter-console: cannot start the simulated meters: %s\n", error.c_str());
            return 1;
        }
        // Last, so that it wins over a --port COM1 given as well.
        console.commandLinePorts.emplace_back(1, QString::fromStdString(bus->devicePath()));
    }

    MainWindow window(console);
    if (!startRecordingOption(window, parser, options))
        return 2;
    window.show();
    for (const QString& path : parser.values(options.open))
        window.openRecordedFile(path);
    if (parser.isSet(options.screenshot))
        scheduleScreenshot(window, parser.value(options.screenshot), parser.value(options.screenshotDelay).toInt());
    if (parser.isSet(options.trendScreenshot)) {
        // docs/trend.png: a minute of the three meters, each read about twice a second.
        TrendWindow& trend = window.trendWindow();
        trend.resize(960, 680);
        trend.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(0);
        trend.show();
        // The pointer over the chart, three quarters along, for the readout.
        const auto pointAtTheChart = [&trend] {
            QWidget* plot = trend.findChild<QWidget*>(QStringLiteral("trendPlot"));
            const QPointF at(plot->width() * 0.75, plot->height() * 0.3);
            QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(plot, &move);
        };
        scheduleScreenshot(window, parser.value(options.trendScreenshot), parser.value(options.screenshotDelay).toInt(),
                           &trend, pointAtTheChart);
        QTimer::singleShot(0, &window, [&window] {
            window.findChild<QLineEdit*>(QStringLiteral("隔几秒"))->setText(QStringLiteral("0.2"));
        });
    }
    return QCoreApplication::exec();
}
