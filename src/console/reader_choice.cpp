/*
 * Chooses the reader for a target; outside Unix that is the Qt one in every case.
 */
#include "reader_choice.h"

#include <QtGlobal>

#include "qt_serial_reader.h"

#if defined(Q_OS_UNIX)
#include "link_address.h"
#include "posix_serial_reader.h"
#include "tcp_reader.h"
#endif

ReaderKind readerKindFromEnvironment()
{
#if defined(Q_OS_UNIX)
    // Unset, or any value but exactly "qt", means the POSIX reader.
    return qEnvironmentVariable("METER_SERIAL_READER") == QLatin1String("qt") ? ReaderKind::Qt : ReaderKind::Posix;
#else
    return ReaderKind::Qt;
#endif
}

std::unique_ptr<SerialReader> makeReader(ReaderKind kind, ReaderChannel& channel, const QString& target)
{
#if defined(Q_OS_UNIX)
    // A network address decides before kind is looked at; a target that does not parse goes on to
    // a serial reader.
    if (const std::optional<LinkAddress> address = LinkAddress::parse(target); address && address->isNetwork())
        return std::make_unique<TcpReader>(channel, address->transport);
    if (kind == ReaderKind::Posix)
        return std::make_unique<PosixSerialReader>(channel);
#else
    Q_UNUSED(kind);
    Q_UNUSED(target);
#endif
    return std::make_unique<QtSerialReader>(channel);
}
