#pragma once

#include <memory>

namespace meter::link {

class ReaderChannel;
class SerialReader;

/// Which reader drives the port: the POSIX one (Unix) or Qt SerialPort's.
enum class ReaderKind { Posix, Qt };

/// METER_SERIAL_READER=posix or =qt; without it, POSIX on Unix and Qt
/// elsewhere. The POSIX reader does not exist off Unix, so Qt is used there.
ReaderKind readerKindFromEnvironment();

std::unique_ptr<SerialReader> makeReader(ReaderKind kind, ReaderChannel& channel);

} // namespace meter::link
