// meter-log: polls meters over a serial line and writes each reading as a
// CSV or JSON line, optionally publishing it to an MQTT broker. See
// `meter-log --help` and the README.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcessEnvironment>
#include <QTimer>

#include "link/link_setup.h"
#include "logger/influx_writer.h"
#include "language/file_texts.h"
#include "language/language_switcher.h"
#include "link/termination_watch.h"
#include "logger/line_thread.h"
#include "logger/logger_config.h"
#include "logger/logger_http_server.h"
#include "logger/logger_mqtt_settings.h"
#include "logger/logger_options.h"
#include "logger/logger_outputs.h"
#include "logger/logger_texts.h"
#include "logger/logger_topics.h"
#include "logger/port_contexts.h"
#include "logger/meter_metrics.h"
#include "logger/mqtt_password.h"
#include "logger/mqtt_publisher.h"
#include "recording/input_file.h"
#include "logger/reading_output.h"
#include "logger/standard_error.h"
#include "recording/output_file_rule.h"
#include "session/report_files.h"
#include "session/session_replay.h"

using namespace meter::language;
using namespace meter::logger;

namespace {

void writeOut(std::FILE* to, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    std::fflush(to);
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

/// Drain time for the broker and InfluxDB when the run ends: enough for what
/// is queued to go out on a working connection, short enough for systemd's
/// stop timeout.
constexpr std::chrono::seconds kMqttDrain{3};
constexpr std::chrono::seconds kInfluxDrain{3};

/// Tells `text` on the main thread, in order, whichever thread calls.
void sayLater(const QString& text)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [text] { say(text); }, Qt::QueuedConnection);
}

/// --replay: the session over a recorded file, its report beside the file.
int replay(const LoggerOptions& options)
{
    namespace session = meter::session;
    const session::ReportPaths paths = session::reportPaths(options.replayFile, "replay");
    for (const std::string& path : {paths.html, paths.markdown})
        if (!meter::recording::isNewOrEmpty(path)) {
            say(reportErrorText(QString::fromStdString(path) + QStringLiteral(": ") +
                                QString::fromLocal8Bit(std::strerror(EEXIST))));
            return 2;
        }
    const session::ReplayResult result = session::replayRecording(options.replayFile, *options.session);
    const QString file = QString::fromStdString(options.replayFile);
    if (result.fileProblem)
        say(QStringLiteral("%1: %2").arg(file, fileRefusalText(result.fileProblem)));
    for (const meter::recording::CsvProblem& problem : result.errors)
        say(replayErrorText(file, problem.line, csvProblemText(problem)));
    if (!result.read)
        return 2;
    if (const auto error = session::writeReport(result.session, {session::fileNameOf(options.replayFile), result.errorCount}, paths)) {
        say(reportErrorText(QString::fromStdString(*error)));
        return 1;
    }
    say(sessionEndText(QString::fromStdString(options.session->name), result.session.endReason(),
                       QString::fromStdString(paths.html), QString::fromStdString(paths.markdown)));
    return 0;
}

/// The config file applied over the command line, and --help; the exit code
/// when the program ends here (a mistake said, or the help shown).
std::optional<int> settleCommandLine(const std::vector<std::string>& args, LanguageSwitcher& language,
                                     LoggerCommandLine& command)
{
    if (command.ok() && !command.options.help && !command.options.configFile.empty()) {
        const std::string file = command.options.configFile;
        const LoggerConfig config = readLoggerConfig(file);
        if (!config.error.empty()) {
            say(configErrorText(QString::fromStdString(file), QString::fromStdString(config.error)));
            if (config.optionError.kind != OptionError::Kind::None)
                writeOut(stderr, optionErrorText(config.optionError));
            return 2;
        }
        command = applyLoggerConfig(args, config);
        // The file may name the language too.
        if (command.options.language != language.language())
            language.setLanguage(command.options.language);
        if (!command.ok())
            say(configErrorText(QString::fromStdString(file), {}));
    }
    if (!command.ok()) {
        writeOut(stderr, optionErrorText(command.error));
        return 2;
    }
    if (command.options.help) {
        writeOut(stdout, usageText(command.options.language));
        return 0;
    }
    return std::nullopt;
}

/// A session's files are new, the alarm program can be run; false (after
/// saying why) when not.
bool checkRunFiles(const LoggerOptions& options)
{
    if (options.session) {
        const meter::session::ReportPaths paths = meter::session::reportPaths(options.outputFile);
        for (const std::string& path : {options.outputFile, paths.html, paths.markdown})
            if (!meter::recording::isNewOrEmpty(path)) {
                say(sessionFileUsedText(QString::fromStdString(path)));
                return false;
            }
    }
    // The TLS library opens the file on the publisher's thread, where a FIFO
    // would hang it for good and a folder or /dev/zero fail every attempt.
    if (!options.mqttCaFile.empty()) {
        if (const meter::recording::FileProblem problem = meter::recording::openInputFile(options.mqttCaFile).problem) {
            say(caFileErrorText(QString::fromStdString(options.mqttCaFile), fileRefusalText(problem)));
            return false;
        }
    }
    if (!options.alarmCommand.empty() && !AlarmCommand::runnable(QString::fromStdString(options.alarmCommand))) {
        say(alarmCommandPathText(QString::fromStdString(options.alarmCommand)));
        return false;
    }
    return true;
}

/// The broker's password, from its file or the environment; false (after
/// saying why) when the file cannot be read.
bool readPassword(const LoggerOptions& options, MqttPassword& password)
{
    password = readMqttPassword(options.mqttPasswordFile, std::getenv("METER_MQTT_PASSWORD"));
    if (password.error != 0) {
        say(passwordFileErrorText(QString::fromStdString(options.mqttPasswordFile),
                                  password.problem ? fileRefusalText(password.problem)
                                                   : QString::fromLocal8Bit(std::strerror(password.error))));
        return false;
    }
    if (password.readableByOthers)
        say(passwordFileOpenText(QString::fromStdString(options.mqttPasswordFile)));
    return true;
}

/// The output, and each line's own file where a config file gives one;
/// false (after saying why) when one cannot be opened.
bool openOutputFiles(const LoggerOptions& options, const std::vector<LoggerPort>& ports, ReadingOutput& output,
                     std::vector<std::unique_ptr<ReadingOutput>>& lineOutputs,
                     std::map<std::size_t, ReadingOutput*>& lineFiles)
{
    if (std::string error; !output.open(options.outputFile, &error)) {
        say(fileErrorText(QString::fromStdString(options.outputFile),
                          output.refusal() ? fileRefusalText(output.refusal()) : QString::fromStdString(error)));
        return false;
    }
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].outputFile.empty())
            continue;
        lineOutputs.push_back(std::make_unique<ReadingOutput>(options.format));
        if (std::string error; !lineOutputs.back()->open(ports[i].outputFile, &error)) {
            say(fileErrorText(QString::fromStdString(ports[i].outputFile),
                              lineOutputs.back()->refusal() ? fileRefusalText(lineOutputs.back()->refusal())
                                                            : QString::fromStdString(error)));
            return false;
        }
        lineFiles[i] = lineOutputs.back().get();
    }
    return true;
}

/// The metrics and their HTTP server; false (after saying why) when it
/// cannot listen.
bool serveMetrics(const LoggerOptions& options, std::unique_ptr<MeterMetrics>& metrics,
                  std::unique_ptr<LoggerHttpServer>& http)
{
    metrics = std::make_unique<MeterMetrics>();
    http = std::make_unique<LoggerHttpServer>();
    http->serveMetrics(*metrics);
    if (std::string error; !http->listen(options.prometheusHost, options.prometheusPort, &error)) {
        say(listenErrorText(QStringLiteral("%1:%2").arg(QString::fromStdString(options.prometheusHost))
                                .arg(options.prometheusPort),
                            QString::fromStdString(error)));
        return false;
    }
    return true;
}

/// The InfluxDB writer, started; none without --influx-url.
std::unique_ptr<InfluxWriter> startInflux(const LoggerOptions& options)
{
    if (options.influxUrl.empty())
        return nullptr;
    const QString server = QString::fromStdString(options.influxUrl);
    auto influx = std::make_unique<InfluxWriter>(QUrl(server), QString::fromStdString(options.influxDb),
                                                 options.influxQueue, [server](const InfluxEvent& event) {
                                                     sayLater(influxEventText(event, server));
                                                 });
    influx->start();
    return influx;
}

/// The MQTT publisher, started; none (after saying why) when it cannot start.
std::unique_ptr<MqttPublisher> startPublisher(const LoggerOptions& options, const MqttPassword& password,
                                              const std::vector<std::string>& args,
                                              const std::vector<LoggerPort>& ports,
                                              const std::vector<PortContext>& contexts)
{
    DiscoveryOptions discovery;
    discovery.language = discoveryLanguage(args, options.language);
    discovery.version = METER_VERSION;
    const MqttSettings settings = loggerMqttSettings(options, password.password, discovery, ports, contexts);
    const QString broker = QStringLiteral("%1:%2").arg(QString::fromStdString(options.mqttHost)).arg(options.mqttPort);
    // Events come from the publisher's thread; stderr is written on this one, in order.
    auto publisher = std::make_unique<MqttPublisher>(settings, [broker](const MqttEvent& event) {
        sayLater(mqttEventText(event, broker));
    });
    if (std::string error; !publisher->start(&error)) {
        say(mqttStartErrorText(QString::fromStdString(error)));
        return nullptr;
    }
    return publisher;
}

/// Polls each line on a thread of its own until every one has ended, or
/// `termination` asks them to; the run ends with the
/// worst of their exit codes.
int runLines(const LoggerOptions& options, const std::vector<LoggerPort>& ports,
             const std::vector<PortContext>& contexts, LoggerOutputs& outputs,
             meter::link::TerminationWatch& termination)
{
    QCoreApplication* app = QCoreApplication::instance();
    std::vector<std::unique_ptr<LineThread>> lines;
    LineWatch lineWatch{options.session, options.alarms, options.alarmCommand, options.outputFile};
    const meter::link::LinkSetup linkSetup = meter::link::LinkSetup::fromEnvironment(QProcessEnvironment::systemEnvironment());
    for (std::size_t i = 0; i < ports.size(); ++i)
        lines.push_back(std::make_unique<LineThread>(ports[i], options.once, contexts[i], outputs, linkSetup, lineWatch));
    std::size_t running = lines.size();
    int exitCode = 0;
    for (const auto& line : lines) {
        QObject::connect(line.get(), &QThread::finished, app, [&, thread = line.get()] {
            exitCode = std::max(exitCode, thread->exitCode());
            if (--running == 0)
                QCoreApplication::exit(exitCode);
        });
    }
    QObject::connect(&termination, &meter::link::TerminationWatch::requested, app, [&lines] {
        for (const auto& line : lines)
            line->requestStop();
    });
    for (const auto& line : lines)
        line->start();
    QCoreApplication::exec();
    for (const auto& line : lines)
        line->wait();
    return exitCode;
}

/// The run once the options hold: the outputs opened, the lines polled until
/// they end or a signal ends them, what is queued sent; the exit code.
int run(const std::vector<std::string>& args, LoggerOptions& options)
{
    if (options.topicPrefix.empty())
        options.topicPrefix = LoggerTopics::defaultPrefix(hostName());
    const std::vector<LoggerPort> ports = options.ports();
    const std::vector<PortContext> contexts = lineContexts(ports, options.topicPrefix);

    // Everything that can be wrong with the options is found before anything
    // is written or connected.
    MqttPassword password;
    if (!options.mqttHost.empty() && !readPassword(options, password))
        return 2;
    ReadingOutput output(options.format);
    // Lines of a config file that have files of their own.
    std::vector<std::unique_ptr<ReadingOutput>> lineOutputs;
    std::map<std::size_t, ReadingOutput*> lineFiles;
    if (!openOutputFiles(options, ports, output, lineOutputs, lineFiles))
        return 2;

    std::unique_ptr<MeterMetrics> metrics;
    std::unique_ptr<LoggerHttpServer> http;
    if (options.prometheusPort != 0 && !serveMetrics(options, metrics, http))
        return 2;
    const std::unique_ptr<InfluxWriter> influx = startInflux(options);
    std::unique_ptr<MqttPublisher> publisher;
    if (!options.mqttHost.empty() && !(publisher = startPublisher(options, password, args, ports, contexts)))
        return 2;

    LoggerOutputs outputs({&output, lineFiles, publisher.get(), metrics.get(), influx.get()},
                          [](const std::string& file, const std::string& reason) {
                              sayLater(fileErrorText(QString::fromStdString(file), QString::fromStdString(reason)));
                          });

    meter::link::TerminationWatch termination;
    if (std::string error; !termination.start(&error)) {
        std::fprintf(stderr, "meter-log: %s\n", error.c_str());
        return 1;
    }
    const int exitCode = runLines(options, ports, contexts, outputs, termination);

    // Every line written so far is whole and flushed; the broker and InfluxDB get what is queued.
    output.close();
    for (const auto& file : lineOutputs)
        file->close();
    if (influx)
        influx->stop(kInfluxDrain);
    if (publisher)
        publisher->stop(kMqttDrain);
    // Events the publisher and the writer raised while stopping.
    QCoreApplication::processEvents();
    return exitCode;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    LoggerCommandLine command = parseLoggerCommandLine(args);
    // Before anything is said, the mistakes in the options included.
    LanguageSwitcher language;
    if (!language.setLanguage(command.options.language))
        writeOut(stderr, QStringLiteral("meter-log: the English translation is missing from this build\n"));
    if (const std::optional<int> done = settleCommandLine(args, language, command))
        return *done;
    LoggerOptions& options = command.options;
    if (!options.replayFile.empty())
        return replay(options);
    if (!checkRunFiles(options))
        return 2;
    return run(args, options);
}
