#pragma once

#include <memory>

#include <QString>
#include <QtGlobal>

namespace meter::link {

class ReaderChannel;
class SerialReader;

/// Which reader drives the port: the POSIX one (Unix) or Qt SerialPort's.
enum class ReaderKind { Posix, Qt };

struct LinkSetup;

/// POSIX on Unix and Qt elsewhere: the POSIX reader does not exist off Unix.
constexpr ReaderKind defaultReaderKind()
{
#if defined(Q_OS_UNIX)
    return ReaderKind::Posix;
#else
    return ReaderKind::Qt;
#endif
}

/// The reader for what a port is mapped to: a gateway's URL (link_address.h)
/// gets the TCP reader of its framing, a device the reader `setup` names,
/// locking the port where `setup` says.
std::unique_ptr<SerialReader> makeReader(const LinkSetup& setup, ReaderChannel& channel, const QString& target);

} // namespace meter::link
