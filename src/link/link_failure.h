#pragma once

#include <QString>

#include "link/link_status.h"

namespace meter::link {

/// How opening a port went, where it went well: a status of kind Opened.
LinkStatus openedOutcome();
/// A failed open() of the device file, from its error number: not found,
/// busy, permission denied (with the device's group), or failed.
LinkStatus openFailure(int error, const QString& path);
/// A failure of this kind; for PermissionDenied with what the device's group may do.
LinkStatus failure(LinkStatus::Kind kind, const QString& reason, const QString& path);

/// Some systems and Qt report a port locked by another program as a
/// permission error, like a device we may not open; the device's own access
/// bits tell the two apart.
LinkStatus::Kind permissionFailureKind(const QString& path);

/// The reason given when the line hangs up (a USB adapter pulled).
QString hangUpReason();
/// The reason for a device lost with this error number.
QString lossReason(int error);

} // namespace meter::link
