#pragma once

#include <vector>

#include <QString>

#include "logger/logger_options.h"
#include "logger/influx_writer.h"
#include "logger/mqtt_publisher.h"
#include "logger/poll_scheduler.h"
#include "session/limit_alarm.h"
#include "session/session_config.h"

namespace meter::logger {

// What meter-log tells the operator, in Chinese inside translate() so that a
// translation can replace it. Option names, topics and file names stay as typed.

QString usageText(registers::TextLanguage language);
QString topicFaultText(TopicFault fault);
QString optionErrorText(const OptionError& error);
QString mqttEventText(const MqttEvent& event, const QString& broker);
/// A meter fell silent, sent a bad reply or answers again.
QString meterChangeText(const PollScheduler::Change& change);
QString reopenText(std::chrono::milliseconds delay, int attempt);
/// The meters that gave no good reading, as --once ends.
QString unreadText(const std::vector<int>& addresses);
QString fileErrorText(const QString& path, const QString& reason);
QString passwordFileErrorText(const QString& path, const QString& reason);
QString caFileErrorText(const QString& path, const QString& reason);
/// The password file can be read by other users than the program's.
QString passwordFileOpenText(const QString& path);
QString configErrorText(const QString& file, const QString& what);
QString listenErrorText(const QString& address, const QString& reason);
QString influxEventText(const InfluxEvent& event, const QString& server);
QString mqttStartErrorText(const QString& reason);
/// An alarm raised or cleared, printed once per change.
QString alarmText(const meter::session::AlarmEvent& event);
QString alarmCommandErrorText(const QString& path, const QString& reason);
QString alarmCommandPathText(const QString& path);
QString sessionStartText(const meter::session::SessionConfig& session);
QString sessionEndReasonText(meter::session::EndReason reason);
/// The session ended: why, and where its report is.
QString sessionEndText(const QString& name, meter::session::EndReason reason, const QString& html, const QString& markdown);
QString reportErrorText(const QString& reason);
/// A session's recording must be a file of its own.
QString sessionFileUsedText(const QString& path);
QString replayErrorText(const QString& path, int line, const QString& what);

} // namespace meter::logger
