#pragma once

#include <memory>

#include <QString>

namespace meter::link {

class ReaderChannel;
class SerialReader;

/// Which reader drives the port: the POSIX one (Unix) or Qt SerialPort's.
enum class ReaderKind { Posix, Qt };

/// METER_SERIAL_READER=posix or =qt; without it, POSIX on Unix and Qt
/// elsewhere. The POSIX reader does not exist off Unix, so Qt is used there.
ReaderKind readerKindFromEnvironment();

/// The reader for what a port is mapped to: a gateway's URL (link_address.h)
/// gets the TCP reader of its framing, a device the reader of `kind`.
std::unique_ptr<SerialReader> makeReader(ReaderKind kind, ReaderChannel& channel, const QString& target);

} // namespace meter::link
