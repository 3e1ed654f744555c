/*
 * Lists the USB serial ports present and finds a lasting name for a given path. Both jobs walk the
 * by-id links under the dev root and compare canonical paths, so different names for one device
 * match. The listing then adds the kernel's ttys that no link covered. Nothing is cached: each
 * call reads the folders afresh.
 */
#include "link/serial_port_list.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include "link/device_node.h"

namespace meter::link {

namespace {

QString byIdFolder(const SystemRoots& roots)
{
    return roots.dev + QStringLiteral("/serial/by-id");
}

/// The USB ttys the kernel has: adapters (ttyUSB) and CDC ACM devices (ttyACM).
QStringList usbTtyNames(const SystemRoots& roots)
{
    return QDir(roots.sys + QStringLiteral("/class/tty"))
        .entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

/// ttyUSB2 before ttyUSB10: the same stem, then the number it ends in.
bool nodeOrder(const QString& a, const QString& b)
{
    // Splits off the trailing digits: a node ending in ttyUSB10 gives 10 and sorts after ttyUSB2
    // with its 2, where plain text would put 10 first. Without trailing digits the number is 0.
    const auto split = [](const QString& node) {
        qsizetype digits = node.size();
        while (digits > 0 && node.at(digits - 1).isDigit())
            --digits;
        return std::pair{node.left(digits), node.mid(digits).toULongLong()};
    };
    return split(a) < split(b);
}

} // namespace

QString SerialPortEntry::label() const
{
    return product.isEmpty() ? node : QStringLiteral("%1 (%2)").arg(product, node);
}

std::vector<SerialPortEntry> listSerialPorts(const SystemRoots& roots)
{
    // Keyed by the node, so that a device udev named twice is listed once.
    std::map<QString, SerialPortEntry> byNode;
    const QDir byId(byIdFolder(roots));
    for (const QString& name : byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString link = byId.filePath(name);
        const QString node = QFileInfo(link).canonicalFilePath();
        if (node.isEmpty())
            continue; // a link left behind by an adapter that is gone
        // Links come sorted by name, so the first name of a device wins.
        if (!byNode.contains(node))
            byNode[node] = {link, node, usbProduct(QFileInfo(node).fileName(), roots)};
    }
    for (const QString& tty : usbTtyNames(roots)) {
        const QString node = roots.dev + QLatin1Char('/') + tty;
        // A missing node has an empty canonical path, so without this check all such ttys would
        // share one key.
        if (!QFileInfo::exists(node))
            continue;
        const QString canonical = QFileInfo(node).canonicalFilePath();
        if (!byNode.contains(canonical))
            byNode[canonical] = {node, node, usbProduct(tty, roots)};
    }
    std::vector<SerialPortEntry> entries;
    for (auto& [node, entry] : byNode)
        entries.push_back(std::move(entry));
    std::sort(entries.begin(), entries.end(),
              [](const SerialPortEntry& a, const SerialPortEntry& b) { return nodeOrder(a.node, b.node); });
    return entries;
}

QString stablePortName(const QString& path, const SystemRoots& roots)
{
    const QString node = QFileInfo(path).canonicalFilePath();
    // A path that does not resolve has nothing to compare, and one already under by-id is kept
    // even when another link to its device sorts earlier.
    if (node.isEmpty() || path.startsWith(byIdFolder(roots) + QLatin1Char('/')))
        return path;
    const QDir byId(byIdFolder(roots));
    for (const QString& name : byId.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(byId.filePath(name)).canonicalFilePath() == node)
            return byId.filePath(name);
    return path;
}

} // namespace meter::link
