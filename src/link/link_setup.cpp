#include "link/link_setup.h"

namespace meter::link {

LinkSetup LinkSetup::fromEnvironment(const QProcessEnvironment& environment)
{
    LinkSetup setup;
#if defined(Q_OS_UNIX)
    const QString reader = environment.value(QStringLiteral("METER_SERIAL_READER"));
    if (reader == QLatin1String("qt"))
        setup.reader = ReaderKind::Qt;
    else if (reader == QLatin1String("posix"))
        setup.reader = ReaderKind::Posix;
#endif
    if (const QString folder = environment.value(QStringLiteral("METER_SERIAL_LOCK_DIR")); !folder.isEmpty())
        setup.lockDirectory = folder;
    return setup;
}

} // namespace meter::link
