/*
 * Builds the reader for one open, testing the target's address before the configured kind, so a
 * gateway's URL gets TCP whatever the setup names.
 */
#include "link/reader_choice.h"

#include <QtGlobal>

#include "link/link_setup.h"
#include "link/qt_serial_reader.h"

#if defined(Q_OS_UNIX)
#include "link/link_address.h"
#include "link/posix_serial_reader.h"
#include "link/tcp_reader.h"
#endif

namespace meter::link {

std::unique_ptr<SerialReader> makeReader(const LinkSetup& setup, ReaderChannel& channel, const QString& target)
{
#if defined(Q_OS_UNIX)
    if (const std::optional<LinkAddress> address = LinkAddress::parse(target); address && address->isNetwork())
        return std::make_unique<TcpReader>(channel, address->transport);
    if (setup.reader == ReaderKind::Posix)
        return std::make_unique<PosixSerialReader>(channel, setup);
#else
    Q_UNUSED(target);
#endif
    // On Unix this is reached for ReaderKind::Qt with a target that is no network address.
    return std::make_unique<QtSerialReader>(channel, setup);
}

} // namespace meter::link
