/*
 * Formats the whole line first and writes it in one call, in the local 8-bit encoding, then
 * flushes.
 */
#include "logger/standard_error.h"

#include <cstdio>

#include <QByteArray>

namespace meter::logger {

void say(const QString& text)
{
    const QByteArray line = QStringLiteral("meter-log: %1\n").arg(text).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace meter::logger
