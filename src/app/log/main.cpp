// meter-log: polls meters over a serial line and writes each reading as a
// CSV or JSON line, optionally publishing it to an MQTT broker. See
// `meter-log --help` and the README.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "language/file_texts.h"
#include "language/language_switcher.h"
#include "link/termination_watch.h"
#include "logger/logger_app.h"
#include "logger/logger_options.h"
#include "logger/logger_texts.h"
#include "logger/logger_topics.h"
#include "logger/mqtt_password.h"
#include "logger/mqtt_publisher.h"
#include "logger/reading_output.h"
#include "session/report_files.h"
#include "session/session_replay.h"

using namespace meter::language;
using namespace meter::logger;
using meter::link::TerminationWatch;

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

void say(const QString& text)
{
    writeOut(stderr, QStringLiteral("meter-log: %1\n").arg(text));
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

/// Drain time for the broker when the run ends: enough for what is queued
/// to go out on a working connection, short enough for systemd's stop timeout.
constexpr std::chrono::seconds kMqttDrain{3};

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
    if (!command.ok()) {
        writeOut(stderr, optionErrorText(command.error));
        return 2;
    }
    if (command.options.help) {
        writeOut(stdout, usageText());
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

    // Everything that can be wrong with the options is found before anything
    // is written or connected.
    MqttPassword password;
    if (!options.mqttHost.empty()) {
        password = readMqttPassword(options.mqttPasswordFile, std::getenv("METER_MQTT_PASSWORD"));
        if (password.error != 0) {
            writeOut(stderr, QStringLiteral("meter-log: %1\n")
                                 .arg(passwordFileErrorText(QString::fromStdString(options.mqttPasswordFile),
                                                            QString::fromLocal8Bit(std::strerror(password.error)))));
            return 2;
        }
    }
    ReadingOutput output(options.format);
    if (std::string error; !output.open(options.outputFile, &error)) {
        writeOut(stderr, QStringLiteral("meter-log: %1\n")
                             .arg(fileErrorText(QString::fromStdString(options.outputFile),
                                                output.refusal() ? fileRefusalText(output.refusal())
                                                                 : QString::fromStdString(error))));
        return 2;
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
            settings.onConnect = topics.homeAssistantDiscovery(options.addresses);
            std::vector<std::string> alarms;
            for (const auto& alarm : options.alarms)
                alarms.push_back(alarm.name);
            for (auto& message : topics.homeAssistantAlarmDiscovery(alarms))
                settings.onConnect.push_back(std::move(message));
        }
        const QString broker = QStringLiteral("%1:%2").arg(QString::fromStdString(options.mqttHost)).arg(options.mqttPort);
        // Events come from the publisher's thread; stderr is written on this one, in order.
        publisher = std::make_unique<MqttPublisher>(settings, [&app, broker](const MqttEvent& event) {
            const QString text = mqttEventText(event, broker);
            QMetaObject::invokeMethod(
                &app, [text] { writeOut(stderr, QStringLiteral("meter-log: %1\n").arg(text)); },
                Qt::QueuedConnection);
        });
        if (std::string error; !publisher->start(&error)) {
            writeOut(stderr, QStringLiteral("meter-log: %1\n").arg(mqttStartErrorText(QString::fromStdString(error))));
            return 2;
        }
    }

    TerminationWatch termination;
    if (std::string error; !termination.start(&error)) {
        writeOut(stderr, QStringLiteral("meter-log: %1\n").arg(QString::fromStdString(error)));
        return 1;
    }

    LoggerApp logger(options, output, publisher.get());
    QObject::connect(&termination, &TerminationWatch::requested, &logger, [&logger] { logger.stop(); });
    int exitCode = 0;
    QObject::connect(&logger, &LoggerApp::finished, &app, [&](int code) {
        exitCode = code;
        QCoreApplication::exit(code);
    });
    QTimer::singleShot(0, &logger, &LoggerApp::start);
    app.exec();

    // Every line written so far is whole and flushed; the broker gets what is queued.
    output.close();
    if (publisher)
        publisher->stop(kMqttDrain);
    // Events the publisher raised while stopping.
    QCoreApplication::processEvents();
    return exitCode;
}
