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
#include <QSocketNotifier>
#include <QTimer>

#include "language_switcher.h"
#include "logger_app.h"
#include "logger_options.h"
#include "logger_texts.h"
#include "logger_topics.h"
#include "mqtt_password.h"
#include "mqtt_publisher.h"
#include "reading_output.h"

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
        writeOut(stdout, usageText(command.options.language));
        return 0;
    }
    LoggerOptions& options = command.options;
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
        if (password.readableByOthers)
            writeOut(stderr, QStringLiteral("meter-log: %1\n")
                                 .arg(passwordFileOpenText(QString::fromStdString(options.mqttPasswordFile))));
    }
    ReadingOutput output(options.format);
    if (std::string error; !output.open(options.outputFile, &error)) {
        writeOut(stderr, QStringLiteral("meter-log: %1\n")
                             .arg(fileErrorText(QString::fromStdString(options.outputFile),
                                                QString::fromStdString(error))));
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
        if (options.haDiscovery)
            settings.onConnect = topics.homeAssistantDiscovery(options.addresses);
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

    LoggerApp logger(options, output, publisher.get());
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &logger, [&logger, &signalNotifier] {
        signalNotifier.setEnabled(false);
        logger.stop();
    });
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
