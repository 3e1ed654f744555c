#include "logger/logger_app.h"

#include <algorithm>

#include <QDateTime>

#include "logger/logger_texts.h"
#include "logger/standard_error.h"
#include "protocol/request_frame.h"
#include "traffic/frame_classifier.h"
#include "recording/reading_from_frame.h"
#include "link/link_status.h"
#include "protocol/line_timing.h"
#include "protocol/reply_frame.h"
#include "traffic/overheard.h"
#include "traffic/traffic_monitor.h"

namespace meter::logger {

namespace {

using Clock = std::chrono::steady_clock;

/// Listening: how often the monitor is told the time, and how far behind the
/// line that time is taken, since the link hands bytes over some way behind
/// the reader.
constexpr std::chrono::milliseconds kListenTick{100};
constexpr std::chrono::milliseconds kListenLag{250};

} // namespace

LoggerApp::LoggerApp(const LoggerPort& port, bool once, PortContext context, ReadingSink& sink,
                     const link::LinkSetup& linkSetup, LineWatch watch, QObject* parent)
    : QObject(parent),
      m_port(port),
      m_once(once),
      m_context(std::move(context)),
      m_sink(sink),
      m_link(linkSetup),
      m_scheduler(port.addresses, port.interval, once, Clock::now()),
      m_lineWatch(std::move(watch)),
      m_watch(m_lineWatch.session, m_lineWatch.alarms)
{
    if (!m_lineWatch.alarmCommand.empty())
        m_alarmCommand.emplace(QString::fromStdString(m_lineWatch.alarmCommand));
    m_sessionTimer.setInterval(250);
    connect(&m_sessionTimer, &QTimer::timeout, this,
            [this] { handle(m_watch.tick(QDateTime::currentMSecsSinceEpoch())); });
    if (const int n = comPortNumber(port.port); n > 0) {
        m_link.setPortNumber(n);
    } else {
        m_resolver.setCommandLinePort(1, QString::fromLocal8Bit(port.port.c_str()));
        m_link.setPortNumber(1);
    }
    m_link.setPortResolver(&m_resolver);
    // Nothing here shows an answer arriving: it is wanted whole.
    m_link.setFirstByteAtOnce(false);
    // This thread does nothing but the line: it reads the device itself
    // rather than waking for a reader thread's every hand-over.
    m_link.setReadOnCallerThread(true);
    m_scheduler.setTiming(port.timing);

    m_pollTimer.setSingleShot(true);
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    m_reopenTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &LoggerApp::poll);
    connect(&m_reopenTimer, &QTimer::timeout, this, &LoggerApp::openPort);
    if (port.listen) {
        m_link.setListenOnly(true);
        traffic::TrafficOptions heard;
        heard.listening = true;
        heard.capacity = 64; // the log is read by nobody here
        m_monitor = std::make_unique<traffic::TrafficMonitor>(heard);
        m_monitor->setExchangeListener([this](const traffic::Exchange& e) { onOverheard(e); });
        connect(&m_link, &link::SerialLink::lineChunk, this,
                [this](const protocol::LineChunk& chunk) { m_monitor->onChunk(chunk); });
        m_listenTimer.setInterval(kListenTick);
        connect(&m_listenTimer, &QTimer::timeout, this, [this] { m_monitor->advance(Clock::now() - kListenLag); });
    }
    connect(&m_link, &link::SerialLink::bytesReceived, this, &LoggerApp::onReceived);
    // A port given by its path is called by it; the COM1 it is opened as is
    // only the link's bookkeeping.
    const bool byPath = comPortNumber(port.port) == 0;
    connect(&m_link, &link::SerialLink::statusChanged, this, [byPath](link::LinkStatus status) {
        if (byPath)
            status.portNumber = 0;
        if (status.kind != link::LinkStatus::Kind::Closed)
            say(link::statusText(status));
    });
    connect(&m_link, &link::SerialLink::deviceLost, this, &LoggerApp::onDeviceLost);
    m_assembler.setAcceptedFrameListener(
        [this](const std::array<std::uint8_t, protocol::ReplyAssembler::kFrameLength>& frame) { onFrame(frame); });
    m_assembler.setVerdictListener([this](protocol::ReplyAssembler::Verdict verdict, std::uint8_t address) {
        if (verdict != protocol::ReplyAssembler::Verdict::Accepted)
            onRejectedFrame(verdict, address);
    });
}

LoggerApp::~LoggerApp() = default;

void LoggerApp::start()
{
    // Every meter is online until it has missed its chances.
    for (const int address : m_port.addresses)
        m_sink.presenceChanged(m_context, address, true);
    if (const session::TestSession* session = m_watch.session()) {
        say(sessionStartText(session->config()));
        m_sessionTimer.start();
    }
    for (const auto& alarm : m_watch.alarms())
        m_sink.alarmChanged(m_context, alarm.spec().name, false);
    openPort();
}

void LoggerApp::stop()
{
    if (m_watch.session() && !m_watch.ended()) {
        m_watch.stop(QDateTime::currentMSecsSinceEpoch(), session::EndReason::Closing);
        endSession();
        return;
    }
    m_stopped = true;
    m_pollTimer.stop();
    m_reopenTimer.stop();
    m_listenTimer.stop();
    m_link.close();
    emit finished(0);
}

void LoggerApp::openPort()
{
    if (m_stopped)
        return;
    if (m_link.open()) {
        m_reopenBackoff.reset();
        m_reopenAttempt = 0;
        if (m_monitor) {
            m_listenTimer.start();
            return;
        }
        // The first read waits until the line is quiet: the rest of a reply to
        // whoever had the port before may still be coming in, and would stand
        // in front of our first reply.
        m_scheduler.lineOpened(Clock::now());
        armTimer();
        return;
    }
    if (m_once) {
        fail(1);
        return;
    }
    scheduleReopen();
}

void LoggerApp::scheduleReopen()
{
    const auto delay = m_reopenBackoff.next();
    say(reopenText(delay, ++m_reopenAttempt));
    m_reopenTimer.start(delay);
}

void LoggerApp::onDeviceLost()
{
    m_pollTimer.stop();
    m_listenTimer.stop();
    m_scheduler.abandonRequest(Clock::now());
    m_assembler.abandonFrame();
    if (m_once) {
        say(unreadText(m_scheduler.unreadMeters()));
        fail(1);
        return;
    }
    scheduleReopen();
}

void LoggerApp::poll()
{
    if (m_stopped || !m_link.isOpen())
        return;
    const Clock::time_point now = Clock::now();
    const std::optional<int> awaited = m_scheduler.awaited();
    m_scheduler.advance(now);
    if (awaited && !m_scheduler.awaited())
        readMissed(*awaited, ReadingSink::Failure::NoReply);
    reportChanges();
    if (m_stopped)
        return;
    if (m_scheduler.finished()) {
        endOnce();
        return;
    }
    if (const std::optional<int> address = m_scheduler.takeRequest(now)) {
        const protocol::RequestFrame request = protocol::buildReadRequest(*address);
        m_assembler.resetForRequest();
        m_assembler.expectAddress(static_cast<std::uint8_t>(*address));
        m_request = request;
        m_answerStart.clear();
        m_presence.readSent(*address, now);
        m_sink.requestSent(m_context, *address);
        m_sentAt = now;
        // A request that could not be written ends as its time-out, like one
        // that got no answer; a line that went away reports that itself. So
        // this thread need not wait for the write.
        m_link.postBytes(request, protocol::expectedReplyLength(request));
    }
    armTimer();
}

void LoggerApp::armTimer()
{
    const std::optional<Clock::time_point> next = m_scheduler.nextDeadline();
    if (!next) {
        // The round is over: poll() ends the run, now rather than at the time-out armed before.
        if (m_scheduler.finished())
            m_pollTimer.start(0);
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    m_pollTimer.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void LoggerApp::onFrame(const std::array<std::uint8_t, protocol::ReplyAssembler::kFrameLength>& frame)
{
    const Clock::time_point now = Clock::now();
    const int address = frame[0];
    if (!m_scheduler.replyReceived(address, now))
        return; // a late reply to a read that timed out, or a meter not asked
    const recording::Reading reading =
        recording::readingFromFrame(frame, QDateTime::currentMSecsSinceEpoch(), protocol::steadyMs(now));
    const meter::operation::MeterPresence::Change change = m_presence.replyReceived(address);
    if (!m_sink.readingTaken(m_context, reading,
                             std::chrono::duration_cast<std::chrono::microseconds>(now - m_sentAt))) {
        fail(1);
        return;
    }
    notePowerPath(reading);
    reportChanges();
    auto outcome = m_watch.onReading(reading);
    const auto presence = presenceChange(address, change, reading.unixMs);
    outcome.alarms.insert(outcome.alarms.end(), presence.alarms.begin(), presence.alarms.end());
    handle(outcome);
    if (m_stopped)
        return;
    // The next read goes out from the event loop, not from inside the link's
    // delivery of this byte: when it is due, with no turn of the loop in between.
    armTimer();
}

void LoggerApp::notePowerPath(const recording::Reading& reading)
{
    if (const auto path = m_rounds.add(reading).path)
        m_sink.powerPathTaken(m_context, *path, m_rounds.meters());
}

void LoggerApp::onOverheard(const traffic::Exchange& exchange)
{
    // Only whole replies are readings: a row is always all 35 registers.
    const int address = exchange.reply.address;
    if (m_stopped || !traffic::isWholeReading(exchange) ||
        std::find(m_port.addresses.begin(), m_port.addresses.end(), address) == m_port.addresses.end())
        return;
    std::array<std::uint8_t, protocol::ReplyAssembler::kFrameLength> frame{};
    std::copy_n(exchange.reply.bytes.begin(), frame.size(), frame.begin());
    const recording::Reading reading =
        recording::readingFromFrame(frame, exchange.reply.unixMs, protocol::steadyMs(Clock::now()));
    const auto presence = presenceChange(address, m_presence.replyReceived(address), reading.unixMs);
    // Not our request: its response time is the other master's, not measured here.
    if (!m_sink.readingTaken(m_context, reading, std::chrono::microseconds(-1))) {
        fail(1);
        return;
    }
    notePowerPath(reading);
    // An overheard reading counts for the session and the alarms as one of ours would.
    auto outcome = m_watch.onReading(reading);
    outcome.alarms.insert(outcome.alarms.end(), presence.alarms.begin(), presence.alarms.end());
    handle(outcome);
    if (m_stopped)
        return;
    m_heard.insert(address);
    if (m_once && m_heard.size() == std::set<int>(m_port.addresses.begin(), m_port.addresses.end()).size()) {
        m_stopped = true;
        m_listenTimer.stop();
        m_link.close();
        emit finished(0);
    }
}

void LoggerApp::onRejectedFrame(protocol::ReplyAssembler::Verdict verdict, std::uint8_t address)
{
    using Fault = PollScheduler::ReplyFault;
    const Fault fault = verdict == protocol::ReplyAssembler::Verdict::BadCrc         ? Fault::BadCrc
                        : verdict == protocol::ReplyAssembler::Verdict::OtherAddress ? Fault::OtherAddress
                                                                           : Fault::Malformed;
    // Garbled, not silent: the read ends now instead of at its time-out.
    const std::optional<int> awaited = m_scheduler.awaited();
    if (!m_scheduler.replyRejected(fault, address, Clock::now()))
        return;
    readMissed(*awaited, fault == Fault::BadCrc         ? ReadingSink::Failure::BadCrc
                         : fault == Fault::OtherAddress ? ReadingSink::Failure::OtherAddress
                                                        : ReadingSink::Failure::Malformed);
    reportChanges();
    if (m_stopped)
        return;
    m_pollTimer.start(0);
}

void LoggerApp::onReceived(std::span<const std::uint8_t> bytes)
{
    if (m_monitor)
        return; // another master's requests and replies: the monitor pairs them
    m_scheduler.lineActive(m_link.lastBatchReadAt());
    for (const std::uint8_t byte : bytes) {
        // A reply that ended the run leaves the rest of the read unread.
        if (m_stopped)
            return;
        noteAnswerByte(byte);
        m_assembler.onByteReceived(byte);
    }
}

void LoggerApp::noteAnswerByte(std::uint8_t byte)
{
    // An exception answer is five bytes where the assembler waits for 75: it
    // is recognised here by the traffic monitor's rule, so that the meter is
    // reported as refusing, not as silent.
    if (m_answerStart.size() >= protocol::kExceptionReplyLength || !m_scheduler.awaited())
        return;
    m_answerStart.push_back(byte);
    if (m_answerStart.size() < protocol::kExceptionReplyLength)
        return;
    const traffic::Classification c = traffic::classifyReceived(m_answerStart, std::span<const std::uint8_t>(m_request));
    if (c.verdict != traffic::Verdict::Exception)
        return;
    const int address = *m_scheduler.awaited();
    if (!m_scheduler.replyRejected(PollScheduler::ReplyFault::Exception, c.fields.exceptionCode, Clock::now()))
        return;
    readMissed(address, ReadingSink::Failure::Exception);
    reportChanges();
    m_pollTimer.start(0);
}

void LoggerApp::readMissed(int address, ReadingSink::Failure failure)
{
    m_sink.readFailed(m_context, address, failure);
    // A meter that refuses with an exception is there, not offline.
    const auto change = failure == ReadingSink::Failure::Exception ? m_presence.replyReceived(address)
                                                                   : m_presence.replyMissed(address);
    handle(presenceChange(address, change, QDateTime::currentMSecsSinceEpoch()));
}

session::SessionWatch::Outcome LoggerApp::presenceChange(int address, meter::operation::MeterPresence::Change change,
                                                         std::int64_t unixMs)
{
    using Change = meter::operation::MeterPresence::Change;
    if (change != Change::None)
        m_sink.presenceChanged(m_context, address, change == Change::CameOnline);
    return m_watch.onPresence(address, change, unixMs);
}

void LoggerApp::reportChanges()
{
    for (const PollScheduler::Change& c : m_scheduler.takeChanges())
        say(meterChangeText(c));
}

void LoggerApp::endOnce()
{
    const std::vector<int> silent = m_scheduler.unreadMeters();
    if (!silent.empty())
        say(unreadText(silent));
    // A session of one round still ends with its report.
    if (m_watch.session() && !m_watch.ended()) {
        m_watch.stop(QDateTime::currentMSecsSinceEpoch(), session::EndReason::Closing);
        endSession(silent.empty() ? 0 : 1);
        return;
    }
    m_stopped = true;
    m_link.close();
    emit finished(silent.empty() ? 0 : 1);
}

void LoggerApp::fail(int code)
{
    m_stopped = true;
    m_pollTimer.stop();
    m_listenTimer.stop();
    m_reopenTimer.stop();
    m_link.close();
    emit finished(code);
}

} // namespace meter::logger
