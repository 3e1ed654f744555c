#include "link/reader_choice.h"

#include <QtGlobal>

#include "link/qt_serial_reader.h"

#if defined(Q_OS_UNIX)
#include "link/link_address.h"
#include "link/posix_serial_reader.h"
#include "link/tcp_reader.h"
#endif

namespace meter::link {

ReaderKind readerKindFromEnvironment()
{
#if defined(Q_OS_UNIX)
    return qEnvironmentVariable("METER_SERIAL_READER") == QLatin1String("qt") ? ReaderKind::Qt : ReaderKind::Posix;
#else
    return ReaderKind::Qt;
#endif
}

std::unique_ptr<SerialReader> makeReader(ReaderKind kind, ReaderChannel& channel, const QString& target)
{
#if defined(Q_OS_UNIX)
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

} // namespace meter::link
