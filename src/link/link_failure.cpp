#include "link/link_failure.h"

#include <cerrno>
#include <cstring> // std::strerror

#include <QFile>

#if defined(Q_OS_UNIX)
#include <fcntl.h>  // AT_FDCWD, AT_EACCESS
#include <unistd.h> // faccessat

#endif

namespace meter::link {

LinkStatus openedOutcome()
{
    LinkStatus outcome;
    outcome.kind = LinkStatus::Kind::Opened;
    return outcome;
}

LinkStatus openFailure(int error, const QString& path)
{
    LinkStatus::Kind kind = LinkStatus::Kind::OpenFailed;
    switch (error) {
    case ENOENT:
    case ENXIO: // a device node whose hardware is gone
    case ENODEV:
        kind = LinkStatus::Kind::NotFound;
        break;
    case EBUSY: // TIOCEXCL held by another program
        kind = LinkStatus::Kind::Busy;
        break;
    case EACCES:
    case EPERM:
        kind = permissionFailureKind(path);
        break;
    default:
        break;
    }
    return failure(kind, QString::fromLocal8Bit(std::strerror(error)), path);
}

LinkStatus failure(LinkStatus::Kind kind, const QString& reason, const QString& path)
{
    LinkStatus outcome;
    outcome.kind = kind;
    outcome.reason = reason;
    if (kind == LinkStatus::Kind::PermissionDenied) {
        outcome.group = deviceGroup(path);
        outcome.groupMayOpen = deviceGroupMayOpen(path);
    }
    return outcome;
}

LinkStatus::Kind permissionFailureKind(const QString& path)
{
#if defined(Q_OS_UNIX)
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return LinkStatus::Kind::Busy;
    if (errno == EACCES || errno == EPERM)
        return LinkStatus::Kind::PermissionDenied;
    if (errno == ENOENT)
        return LinkStatus::Kind::NotFound;
    return LinkStatus::Kind::OpenFailed;
#else
    Q_UNUSED(path);
    return LinkStatus::Kind::Busy; // Windows refuses a port in use with "access denied"
#endif
}

// Marked for translation; the status bar translates it when it shows it.
QString hangUpReason()
{
    return QString::fromUtf8(QT_TRANSLATE_NOOP("LinkStatus", "线路已挂断"));
}

QString lossReason(int error)
{
    return error == EIO ? hangUpReason() : QString::fromLocal8Bit(std::strerror(error));
}

} // namespace meter::link
