/*
 * Multiplies the resident page count, statm's second field, by the page size in KiB; -1 when it
 * cannot be read.
 */
#include "process_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

long residentKib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}
