/*
 * Turns an alarm event into three arguments and starts the configured program with them, detached.
 */
#include "alarm_command.h"

#include <QFileInfo>
#include <QProcess>

#include "session/number_text.h"

bool AlarmCommand::runnable(const QString& path)
{
    const QFileInfo info(path);
    // A directory can carry the execute bit too, hence the check for a file.
    return info.isFile() && info.isExecutable();
}

QStringList AlarmCommand::argumentsFor(const meter::session::AlarmEvent& event)
{
    return {QString::fromStdString(event.name), QString::fromStdString(meter::session::shortestNumber(event.value)),
            event.active ? QStringLiteral("on") : QStringLiteral("off")};
}

bool AlarmCommand::run(const meter::session::AlarmEvent& event, QString* error) const
{
    QProcess process;
    process.setProgram(m_path);
    process.setArguments(argumentsFor(event));
    process.setStandardInputFile(QProcess::nullDevice());
    // True means only that the program started; its exit status is not seen here.
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}
