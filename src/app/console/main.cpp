/*
 * Turns the command line into a running console window and gives the process its exit code. The
 * raw arguments decide which kind of application object is made, then Qt's parser reads them and
 * helpers check the values. Those values travel two ways: ConsoleOptions goes into the window's
 * constructor, while UnattendedStart is applied after the window shows. ConsoleOptions therefore
 * has to be complete, the simulated port included, before the window is built. Each helper reports
 * its own failure or hands the text back, and main turns it into 2 for refused options or files,
 * or 1 when the signal watch or the simulated meters cannot start.
 */
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QProcessEnvironment>
#include <QStyleFactory>

#include "link/termination_watch.h"
#include "cli/argument_cursor.h"
#include "cli/interval_limit.h"
#include "language/language_switcher.h"
#include "console/main_window.h"
#include "console/recording_session.h"
#include "link/link_address.h"
#include "link/link_setup.h"
#include "link/port_resolver.h"
#include "sim/pty_bus_server.h"
#include "traffic/trace_file.h"
#include "app/console/screenshots.h"
#include "language/file_texts.h"
#include "recording/csv_format.h"
#include "recording/input_file.h"

using namespace meter::app;
using namespace meter::console;
using namespace meter::language;
using namespace meter::link;
using namespace meter::sim;
using namespace meter::traffic;

namespace {

// The console's options, in the order --help lists them.
struct CommandLine {
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("Serve three simulated meters (addresses 1, 2 and 3) on a pseudo-terminal "
                                               "and map COM1 to it.")};
    // The value name makes this option take an argument; options declared without one are plain
    // flags. Repeats are collected with parser.values, since parser.value would return just the
    // last.
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Open PATH for COM port n, a device or a gateway's rtu+tcp://HOST:PORT "
                                           "or tcp://HOST[:PORT] (Modbus TCP, port 502 by default); may be given for "
                                           "several ports, e.g. --port COM1=/dev/ttyUSB0 --port COM2=tcp://10.0.0.7."),
                            QStringLiteral("COMn=PATH")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE and quit."),
                                  QStringLiteral("FILE")};
    // The default makes parser.value return 5000 when the option is absent, so both kinds of
    // screenshot get a delay without a check of their own.
    QCommandLineOption screenshotDelay{QStringLiteral("screenshot-delay"), QStringLiteral("Milliseconds before the screenshot."),
                                       QStringLiteral("ms"), QStringLiteral("5000")};
    QCommandLineOption trace{QStringLiteral("trace"),
                             QStringLiteral("Write every frame on the line to FILE as it happens, one line a frame: "
                                            "time, TX/RX, bytes, verdict, response and duration in ms."),
                             QStringLiteral("FILE")};
    QCommandLineOption language{QStringLiteral("lang"),
                                QStringLiteral("Window language for this run: zh (Chinese) or en (English). Without it the remembered "
                                               "choice, else the locale: zh*, C or POSIX give Chinese, any other English. "
                                               "The switch in the status bar changes it and remembers the choice."),
                                QStringLiteral("zh|en")};
    QCommandLineOption record{QStringLiteral("record"),
                              QStringLiteral("Record every reading to FILE (CSV) from the start. A recording of this "
                                             "program is continued; any other file is left alone (exit 2)."),
                              QStringLiteral("FILE")};
    // Only picks the row layout. Without --record no recording is started, so this flag alone has
    // no effect.
    QCommandLineOption recordRounds{QStringLiteral("record-rounds"),
                                    QStringLiteral("With --record: one row per rotation round, the three meters side by side, "
                                                   "instead of one row per reply.")};
    QCommandLineOption open{QStringLiteral("open"),
                            QStringLiteral("Show a recorded FILE in a trend window; may be given more than once."),
                            QStringLiteral("FILE")};
    QCommandLineOption trendScreenshot{QStringLiteral("screenshot-trend"),
                                       QStringLiteral("Save the trend window to FILE and quit."), QStringLiteral("FILE")};
    QCommandLineOption connect{QStringLiteral("connect"),
                               QStringLiteral("Open the port at start: the stored one, or the one --com picks.")};
    QCommandLineOption com{QStringLiteral("com"), QStringLiteral("The COM port to use, COM1 to COM20."),
                           QStringLiteral("COMn")};
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("Auto-refresh every SECONDS once connected."), QStringLiteral("SECONDS")};
    QCommandLineOption meters{QStringLiteral("meters"),
                              QStringLiteral("Tick these channels, e.g. 1,2,3; the others are unticked."),
                              QStringLiteral("LIST")};
    // Stored inverted: the flag being set makes ConsoleOptions::reconnect false.
    QCommandLineOption noReconnect{QStringLiteral("no-reconnect"),
                                   QStringLiteral("When the device or the gateway goes away, disconnect instead of "
                                                  "reopening it as soon as it is back.")};
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("Tick \"listen only\": on connecting, the port is read and never written "
                                             "(RTS and DTR off), for a bus another master already polls.")};
};

/// --connect, --com, --interval and --meters; a mistake is said in `error`.
std::optional<UnattendedStart> unattendedStart(const QCommandLineParser& parser, const CommandLine& options,
                                               QString* error)
{
    // A field whose option is absent keeps its default, so an empty command line is still a valid
    // result. Only a wrong value returns nullopt.
    UnattendedStart start;
    start.connect = parser.isSet(options.connect);
    if (parser.isSet(options.com)) {
        QString text = parser.value(options.com);
        // The prefix is optional and its case is ignored: COM3, com3 and plain 3 all leave "3" for
        // the number check.
        if (text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            text = text.mid(3);
        start.comPort = meter::cli::numberInRange(text.toStdString(), 1, PortResolver::kPorts);
        // The message quotes the option as it was typed, not `text`, which may have lost its
        // prefix by now.
        if (!start.comPort) {
            *error = QStringLiteral("--com wants COM1 to COM%1, not '%2'")
                         .arg(PortResolver::kPorts)
                         .arg(parser.value(options.com));
            return std::nullopt;
        }
    }
    if (parser.isSet(options.interval)) {
        const QString text = parser.value(options.interval);
        const auto seconds = meter::cli::numberInRange(text.toStdString(), 0.0, meter::cli::kMaxIntervalSeconds);
        // The range passed above starts at 0.0, so zero needs this separate test: 0.2 goes
        // through, 0 is refused.
        if (!seconds || *seconds <= 0.0) {
            *error = QStringLiteral("--interval wants seconds above 0 and at most %1, not '%2'")
                         .arg(meter::cli::kMaxIntervalSeconds)
                         .arg(text);
            return std::nullopt;
        }
        // The number serves only for the check; the window is handed the text as the user typed
        // it.
        start.intervalSeconds = text;
    }
    if (parser.isSet(options.meters)) {
        const QString text = parser.value(options.meters);
        auto meters = meter::cli::addressList(text.toStdString());
        // `meters` is tested first, so all_of never dereferences a list that could not be parsed.
        // One channel outside 1 to kChannels refuses the whole list; nothing is dropped silently.
        const bool channels = meters && std::all_of(meters->begin(), meters->end(), [](int m) {
            return m >= 1 && m <= meter::registers::ChannelPanels::kChannels;
        });
        if (!channels) {
            *error = QStringLiteral("--meters wants channels 1 to %1 separated by commas, not '%2'")
                         .arg(meter::registers::ChannelPanels::kChannels)
                         .arg(text);
            return std::nullopt;
        }
        // Set only after the check, so the result never carries a list with a refused channel.
        start.meters = std::move(meters);
    }
    return start;
}

/// --record, before the window shows. A recording that was asked for and
/// cannot be made is an error: a scripted run must not go on without the file
/// it relies on.
bool startRecordingOption(MainWindow& window, const QCommandLineParser& parser, const CommandLine& options)
{
    const auto layout = parser.isSet(options.recordRounds) ? meter::recording::CsvLayout::Rounds : meter::recording::CsvLayout::Replies;
    // Without --record the first test already decides, so startRecording is not called and the
    // answer is true: nothing was asked for, nothing failed.
    if (!parser.isSet(options.record) ||
        window.startRecording(parser.value(options.record), RecordingSession::Existing::Keep, layout))
        return true;
    // The reason is read from the window's own recording session, which has to be asked after the
    // attempt above.
    std::fprintf(stderr, "meter-console: cannot record to %s: %s\n", qPrintable(parser.value(options.record)),
                 qPrintable(window.recording().failure()));
    return false;
}

// Registers the options with the parser and returns them, because later lookups such as
// parser.isSet(options.com) go through these same objects. An option added to CommandLine must
// also be added to the list below, or the parser rejects it as unknown.
CommandLine describeCommandLine(QCommandLineParser& parser)
{
    CommandLine options;
    // The parser stores copies of the options, so flags have to be set before addOptions. Hidden
    // options are left out of --help but still parsed.
    options.screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
    options.trendScreenshot.setFlags(QCommandLineOption::HiddenFromHelp);
    options.screenshotDelay.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.setApplicationDescription(QStringLiteral("Modbus RTU console for the ZEPO-12864 DC panel meter."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({options.simulate, options.port, options.screenshot, options.screenshotDelay, options.trace,
                       options.language, options.record, options.recordRounds, options.open, options.trendScreenshot,
                       options.connect, options.com, options.interval, options.meters, options.noReconnect,
                       options.listen});
    return options;
}

// Looks at the raw arguments because the answer is needed before the application object exists,
// and the parser can only process them afterwards. Whole arguments are compared, so every spelling
// of the help and version options has to be listed here.
bool wantsHelpOrVersion(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        // A QByteArray makes the comparisons below compare characters; a bare char pointer would
        // compare addresses.
        const QByteArray arg(argv[i]);
        // Everything after a lone "--" is positional, so a --help found there is not a request for
        // help.
        if (arg == "--")
            break;
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

/// --listen, --port, --no-reconnect and --lang into what the window is
/// given; false (after saying why) when one of them is wrong.
bool readConsoleOptions(const QCommandLineParser& parser, const CommandLine& options, ConsoleOptions& console)
{
    console.listen = parser.isSet(options.listen);
    // Values are taken in the order given and the first bad one ends the loop. Mappings already
    // added do no harm then, as main quits before building the window.
    for (const QString& value : parser.values(options.port)) {
        const auto mapping = PortResolver::parsePortOption(value);
        if (mapping && !meter::link::LinkAddress::parse(mapping->second)) {
            std::fprintf(stderr, "meter-console: --port: '%s' is no device path, rtu+tcp://HOST:PORT or tcp://HOST[:PORT]\n",
                         qPrintable(mapping->second));
            return false;
        }
        if (!mapping) {
            std::fprintf(stderr, "meter-console: --port wants COMn=PATH, not '%s'\n", qPrintable(value));
            return false;
        }
        // The form can be right and the number still too high, so this is checked apart, with the
        // limit named in the message.
        if (mapping->first > PortResolver::kPorts) {
            std::fprintf(stderr, "meter-console: --port %s: there are only COM1 to COM%d\n", qPrintable(value),
                         PortResolver::kPorts);
            return false;
        }
        console.commandLinePorts.push_back(*mapping);
    }
    console.reconnect = !parser.isSet(options.noReconnect);
    if (parser.isSet(options.language)) {
        // An unknown code leaves the field empty, which is the error case below. Without --lang
        // the field is not touched at all.
        console.language = LanguageSwitcher::fromCode(parser.value(options.language));
        if (!console.language) {
            std::fprintf(stderr, "meter-console: --lang wants zh or en, not '%s'\n",
                         qPrintable(parser.value(options.language)));
            return false;
        }
    }
    return true;
}

/// --trace: the file opened for the window's traffic; false (after saying
/// why) when it cannot be written.
bool openTrace(const QCommandLineParser& parser, const CommandLine& options, ConsoleOptions& console)
{
    // No --trace counts as success and leaves console.trace as it was.
    if (!parser.isSet(options.trace))
        return true;
    const QString path = parser.value(options.trace);
    auto trace = std::make_shared<TraceFile>();
    std::string error;
    // The path is converted to the locale's 8-bit encoding, as a std::string is what the trace
    // file takes.
    if (!trace->open(path.toLocal8Bit().toStdString(), &error)) {
        std::fprintf(stderr, "meter-console: cannot write the trace file '%s': %s\n", qPrintable(path),
                     error.c_str());
        return false;
    }
    // Handed over only once the file is open, so the window never receives a trace that failed to
    // open.
    console.trace = std::move(trace);
    return true;
}

/// --simulate: three meters served on a pseudo-terminal mapped to COM1;
/// none (after saying why) when they cannot be started.
std::unique_ptr<PtyBusServer> startSimulatedMeters(ConsoleOptions& console)
{
    BusOptions busOptions;
    busOptions.addresses = {1, 2, 3};
    busOptions.pacing = true;
    auto bus = std::make_unique<PtyBusServer>(busOptions);
    std::string error;
    // The device path used below is asked for only after a successful start. A null result is how
    // main learns of the failure.
    if (!bus->start(&error)) {
        std::fprintf(stderr, "meter-console: cannot start the simulated meters: %s\n", error.c_str());
        return nullptr;
    }
    // Last, so that it wins over a --port COM1 given as well.
    console.commandLinePorts.emplace_back(1, QString::fromStdString(bus->devicePath()));
    // The caller owns the server and must keep it alive as long as the window may use the port
    // mapped to it.
    return bus;
}

/// --open: checked before anything shows, without reading or blocking: the
/// file itself is read in the background by its trend window.
bool canOpenAll(const QStringList& paths)
{
    for (const QString& path : paths) {
        // The file lives for one pass of the loop and only its `problem` is looked at. The first
        // refused file ends the check, so one bad path among several stops the start.
        if (const meter::recording::InputFile file = meter::recording::openInputFile(QFile::encodeName(path).toStdString());
            file.problem) {
            std::fprintf(stderr, "meter-console: cannot open %s: %s\n", qPrintable(path),
                         qPrintable(fileRefusalText(file.problem)));
            return false;
        }
    }
    return true;
}

/// Shows the window and starts what the command line asks of it: the
/// unattended start, the recorded files, the screenshots.
void showWindow(MainWindow& window, const QCommandLineParser& parser, const CommandLine& options,
                const UnattendedStart& unattended)
{
    window.show();
    window.startUnattended(unattended);
    for (const QString& path : parser.values(options.open))
        window.openRecordedFile(path);
    // The grab ends the event loop itself, with 0 when the image was saved and 1 when not, and
    // main returns that status. toInt gives 0 for a delay that is no number.
    if (parser.isSet(options.screenshot))
        scheduleScreenshot(window, parser.value(options.screenshot), parser.value(options.screenshotDelay).toInt());
    if (parser.isSet(options.trendScreenshot))
        scheduleTrendScreenshot(window, parser.value(options.trendScreenshot),
                                parser.value(options.screenshotDelay).toInt());
}

/// The application, without a display when it only answers --help or
/// --version. `argc` is kept by reference: main's own.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[], bool onlyAsking)
{
    // Held by the base class so that one return type covers both cases; its virtual destructor
    // destroys the right one.
    std::unique_ptr<QCoreApplication> app;
    if (onlyAsking)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    // Set before the parser runs, because --version prints this name and the version below.
    QCoreApplication::setApplicationName(QStringLiteral("meter-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The desktop entry's name: Wayland's app id and the dock's match for the
    // window (X11 matches StartupWMClass, the WM_CLASS "meter-console", instead).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.zepotron.MeterConsole"));
    return app;
}

} // namespace

// Locals are destroyed in reverse order, so their order here is also the shutdown order: the
// window goes first, then the simulated line, the signal watch and, last, the application object
// that widgets depend on.
int main(int argc, char* argv[])
{
    // --help and --version answer without a display, as a command-line tool does.
    const bool onlyAsking = wantsHelpOrVersion(argc, argv);
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, onlyAsking);

    QCommandLineParser parser;
    const CommandLine options = describeCommandLine(parser);
    // Ends the process itself on --help, --version or an unknown option, so the code below sees
    // only arguments the parser accepted.
    parser.process(*app);
    // With only a QCoreApplication no widget may be created, so the run must not go past this
    // point even if the parser did not exit.
    if (onlyAsking)
        return 0;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    ConsoleOptions console;
    console.link = LinkSetup::fromEnvironment(QProcessEnvironment::systemEnvironment());
    if (!readConsoleOptions(parser, options, console))
        return 2;

    QString unattendedError;
    const std::optional<UnattendedStart> unattended = unattendedStart(parser, options, &unattendedError);
    if (!unattended) {
        std::fprintf(stderr, "meter-console: %s\n", qPrintable(unattendedError));
        return 2;
    }

    // SIGTERM (a session's logout, systemd) and SIGINT end the run as a
    // closed window does: the port closed and its lock removed, the recording
    // flushed and kept, exit 0. Set up before the port can be opened.
    TerminationWatch termination;
    std::string signalError;
    if (!termination.start(&signalError)) {
        std::fprintf(stderr, "meter-console: %s\n", signalError.c_str());
        return 1;
    }
    // Leaving the event loop, rather than the process, lets exec return below, so the recording is
    // finished and the destructors run.
    QObject::connect(&termination, &TerminationWatch::requested, app.get(), [] { QCoreApplication::exit(0); });

    // Comes after the checks on option values, so a mistyped --com or --interval is reported
    // before a trace file is touched.
    if (!openTrace(parser, options, console))
        return 2;

    // Made before the window, so it goes after it: the link closes while the
    // simulated line is still there.
    std::unique_ptr<PtyBusServer> bus;
    // The server is started only when --simulate is given; the assignment inside the test keeps it
    // in `bus`, and null then means a failed start. It adds its port to `console`, so it must come
    // before the window is built from it.
    if (parser.isSet(options.simulate) && !(bus = startSimulatedMeters(console)))
        return 1;

    MainWindow window(console);
    if (!startRecordingOption(window, parser, options))
        return 2;
    if (!canOpenAll(parser.values(options.open)))
        return 2;
    showWindow(window, parser, options, *unattended);
    // The status is kept while the recording is finished. The summary is only printed and does not
    // change the exit code.
    const int status = QCoreApplication::exec();
    // Said where an unattended run is watched: what the recording came to.
    if (const QString summary = window.finishRecording(); !summary.isEmpty())
        std::fprintf(stderr, "meter-console: %s\n", qPrintable(summary));
    return status;
}
