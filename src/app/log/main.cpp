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
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include "link/link_setup.h"
#include "logger/influx_writer.h"
#include "language/file_texts.h"
#include "language/language_switcher.h"
#include "logger/line_thread.h"
#include "logger/logger_config.h"
#include "logger/logger_http_server.h"
#include "logger/logger_options.h"
#include "logger/logger_outputs.h"
#include "logger/logger_texts.h"
#include "logger/logger_topics.h"
#include "logger/meter_metrics.h"
#include "logger/mqtt_password.h"
#include "logger/mqtt_publisher.h"
#include "logger/reading_output.h"
#include "session/report_files.h"
#include "session/session_replay.h"

using namespace meter::language;
using namespace meter::logger;

namespace {

/// The write end of the self-pipe: the one thing the signal handler touches.
/// Set once before the handlers are installed.
int g_signalWrite = -1;

void onSignal(int)
{
    const int saved = errno;
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalWrite, &one, 1);
    errno = saved;
}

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

void say(const QString& text)
{
    writeOut(stderr, QStringLiteral("meter-log: %1\n").arg(text));
}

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
        if (!meter::session::isNewOrEmpty(path)) {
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

/// The language of the names Home Assistant shows: --lang when given, else
/// English where the locale is English, else the program's own Chinese.
meter::registers::TextLanguage discoveryLanguage(const std::vector<std::string>& args, meter::registers::TextLanguage chosen)
{
    for (const std::string& a : args)
        if (a == "--lang" || a.rfind("--lang=", 0) == 0)
            return chosen;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return std::string(value).rfind("en", 0) == 0 ? meter::registers::TextLanguage::English : chosen;
    }
    return chosen;
}

/// Each line's context: with one line the topics and ids of a logger that
/// knew only one; with several each line's slug, made unique.
std::vector<PortContext> lineContexts(const std::vector<LoggerPort>& ports, const std::string& prefix)
{
    std::vector<PortContext> contexts;
    std::vector<std::string> slugs;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::string slug;
        if (ports.size() > 1) {
            slug = LoggerTopics::portSlug(ports[i].port);
            const std::string base = slug;
            for (int n = 2; std::find(slugs.begin(), slugs.end(), slug) != slugs.end(); ++n)
                slug = base + '_' + std::to_string(n);
            slugs.push_back(slug);
        }
        contexts.push_back({i, ports[i].port, LoggerTopics(prefix, slug)});
    }
    return contexts;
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
    LoggerOptions& options = command.options;
    if (!options.replayFile.empty())
        return replay(options);
    if (options.session) {
        const meter::session::ReportPaths paths = meter::session::reportPaths(options.outputFile);
        for (const std::string& path : {options.outputFile, paths.html, paths.markdown})
            if (!meter::session::isNewOrEmpty(path)) {
                say(sessionFileUsedText(QString::fromStdString(path)));
                return 2;
            }
    }
    if (!options.alarmCommand.empty() && !AlarmCommand::runnable(QString::fromStdString(options.alarmCommand))) {
        say(alarmCommandPathText(QString::fromStdString(options.alarmCommand)));
        return 2;
    }
    if (options.topicPrefix.empty())
        options.topicPrefix = LoggerTopics::defaultPrefix(hostName());
    const std::vector<LoggerPort> ports = options.ports();
    const std::vector<PortContext> contexts = lineContexts(ports, options.topicPrefix);

    // Everything that can be wrong with the options is found before anything
    // is written or connected.
    MqttPassword password;
    if (!options.mqttHost.empty()) {
        password = readMqttPassword(options.mqttPasswordFile, std::getenv("METER_MQTT_PASSWORD"));
        if (password.error != 0) {
            say(passwordFileErrorText(QString::fromStdString(options.mqttPasswordFile),
                                      QString::fromLocal8Bit(std::strerror(password.error))));
            return 2;
        }
        if (password.readableByOthers)
            say(passwordFileOpenText(QString::fromStdString(options.mqttPasswordFile)));
    }
    ReadingOutput output(options.format);
    if (std::string error; !output.open(options.outputFile, &error)) {
        say(fileErrorText(QString::fromStdString(options.outputFile),
                          output.refusal() ? fileRefusalText(output.refusal()) : QString::fromStdString(error)));
        return 2;
    }
    // Lines of a config file that have files of their own.
    std::vector<std::unique_ptr<ReadingOutput>> lineOutputs;
    std::map<std::size_t, ReadingOutput*> lineFiles;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].outputFile.empty())
            continue;
        lineOutputs.push_back(std::make_unique<ReadingOutput>(options.format));
        if (std::string error; !lineOutputs.back()->open(ports[i].outputFile, &error)) {
            say(fileErrorText(QString::fromStdString(ports[i].outputFile),
                              lineOutputs.back()->refusal() ? fileRefusalText(lineOutputs.back()->refusal())
                                                            : QString::fromStdString(error)));
            return 2;
        }
        lineFiles[i] = lineOutputs.back().get();
    }

    std::unique_ptr<MeterMetrics> metrics;
    std::unique_ptr<LoggerHttpServer> http;
    if (options.prometheusPort != 0) {
        metrics = std::make_unique<MeterMetrics>();
        http = std::make_unique<LoggerHttpServer>();
        http->serveMetrics(*metrics);
        if (std::string error; !http->listen(options.prometheusHost, options.prometheusPort, &error)) {
            say(listenErrorText(QStringLiteral("%1:%2").arg(QString::fromStdString(options.prometheusHost))
                                    .arg(options.prometheusPort),
                                QString::fromStdString(error)));
            return 2;
        }
    }

    std::unique_ptr<InfluxWriter> influx;
    if (!options.influxUrl.empty()) {
        const QString server = QString::fromStdString(options.influxUrl);
        influx = std::make_unique<InfluxWriter>(QUrl(server), QString::fromStdString(options.influxDb),
                                                options.influxQueue, [server](const InfluxEvent& event) {
                                                    sayLater(influxEventText(event, server));
                                                });
        influx->start();
    }

    std::unique_ptr<MqttPublisher> publisher;
    if (!options.mqttHost.empty()) {
        const LoggerTopics topics(options.topicPrefix);
        MqttSettings settings;
        settings.host = options.mqttHost;
        settings.port = options.mqttPort;
        settings.user = options.mqttUser;
        settings.password = password.password;
        settings.caFile = options.mqttCaFile;
        settings.statusTopic = topics.statusTopic();
        settings.queueLimit = options.mqttQueue;
        if (options.haDiscovery) {
            DiscoveryOptions discovery;
            discovery.language = discoveryLanguage(args, options.language);
            discovery.version = METER_VERSION;
            for (std::size_t i = 0; i < ports.size(); ++i) {
                discovery.interval = ports[i].interval;
                const std::vector<MqttMessage> messages =
                    contexts[i].topics.homeAssistantDiscovery(ports[i].addresses, discovery);
                settings.onConnect.insert(settings.onConnect.end(), messages.begin(), messages.end());
            }
            settings.birthTopic = discovery.discoveryPrefix + "/status";
            std::vector<std::string> alarms;
            for (const auto& alarm : options.alarms)
                alarms.push_back(alarm.name);
            // The alarms are the single line's (a session and its alarms are refused beside --config).
            for (auto& message : contexts.front().topics.homeAssistantAlarmDiscovery(alarms, discovery))
                settings.onConnect.push_back(std::move(message));
        }
        const QString broker = QStringLiteral("%1:%2").arg(QString::fromStdString(options.mqttHost)).arg(options.mqttPort);
        // Events come from the publisher's thread; stderr is written on this one, in order.
        publisher = std::make_unique<MqttPublisher>(settings, [broker](const MqttEvent& event) {
            sayLater(mqttEventText(event, broker));
        });
        if (std::string error; !publisher->start(&error)) {
            say(mqttStartErrorText(QString::fromStdString(error)));
            return 2;
        }
    }

    LoggerOutputs outputs({&output, lineFiles, publisher.get(), metrics.get(), influx.get()},
                          [](const std::string& file, const std::string& reason) {
                              sayLater(fileErrorText(QString::fromStdString(file), QString::fromStdString(reason)));
                          });

    int signalPipe[2];
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("meter-log: pipe");
        return 1;
    }
    g_signalWrite = signalPipe[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Each line is polled on a thread of its own; the run ends when every
    // line's has, with the worst of their exit codes.
    std::vector<std::unique_ptr<LineThread>> lines;
    LineWatch lineWatch{options.session, options.alarms, options.alarmCommand, options.outputFile};
    const meter::link::LinkSetup linkSetup = meter::link::LinkSetup::fromEnvironment(QProcessEnvironment::systemEnvironment());
    for (std::size_t i = 0; i < ports.size(); ++i)
        lines.push_back(std::make_unique<LineThread>(ports[i], options.once, contexts[i], outputs, linkSetup, lineWatch));
    std::size_t running = lines.size();
    int exitCode = 0;
    for (const auto& line : lines) {
        QObject::connect(line.get(), &QThread::finished, &app, [&, thread = line.get()] {
            exitCode = std::max(exitCode, thread->exitCode());
            if (--running == 0)
                QCoreApplication::exit(exitCode);
        });
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&lines, &signalNotifier] {
        signalNotifier.setEnabled(false);
        for (const auto& line : lines)
            line->requestStop();
    });
    for (const auto& line : lines)
        line->start();
    app.exec();
    for (const auto& line : lines)
        line->wait();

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
