#pragma once

#include <QString>

#include "session/limit_alarm.h"

/// The program meter-log runs at each change of an alarm, given by path and
/// started with an argument list, never through a shell: an alarm's name or
/// value can then never become a command. It gets three arguments, the
/// alarm's name, its value and "on" or "off", and is not waited for.
class AlarmCommand {
public:
    explicit AlarmCommand(QString path) : m_path(std::move(path)) {}

    /// Whether `path` is an executable file.
    static bool runnable(const QString& path);
    /// Starts the program for `event`; false with `error` set when it could not start.
    bool run(const meter::session::AlarmEvent& event, QString* error) const;

    static QStringList argumentsFor(const meter::session::AlarmEvent& event);

private:
    QString m_path;
};
