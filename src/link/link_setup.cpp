/*
 * Builds the link's settings from the environment, starting from the struct's defaults and
 * replacing just those that a variable names.
 */
#include "link/link_setup.h"

namespace meter::link {

SystemRoots SystemRoots::under(const QString& folder)
{
    return {folder + QStringLiteral("/sys"), folder + QStringLiteral("/dev"), folder + QStringLiteral("/proc")};
}

LinkSetup LinkSetup::fromEnvironment(const QProcessEnvironment& environment)
{
    LinkSetup setup;
#if defined(Q_OS_UNIX)
    const QString reader = environment.value(QStringLiteral("METER_SERIAL_READER"));
    // An unset or unrecognised value matches neither name, so the default reader stays.
    if (reader == QLatin1String("qt"))
        setup.reader = ReaderKind::Qt;
    else if (reader == QLatin1String("posix"))
        setup.reader = ReaderKind::Posix;
#endif
    // An empty value counts as unset, so it cannot blank the default folder.
    if (const QString folder = environment.value(QStringLiteral("METER_SERIAL_LOCK_DIR")); !folder.isEmpty())
        setup.lockDirectory = folder;
    if (const QString folder = environment.value(QStringLiteral("METER_SYSTEM_ROOT")); !folder.isEmpty())
        setup.roots = SystemRoots::under(folder);
    return setup;
}

} // namespace meter::link
