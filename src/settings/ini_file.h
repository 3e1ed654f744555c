#pragma once

#include <utility>
#include <vector>

#include <QString>
#include <QVariantMap>

namespace meter::settings {

/// What an INI file held when it was read.
struct IniSnapshot {
    enum class Kind {
        Missing,    ///< no file: nothing stored yet
        Sound,      ///< every line understood
        HasError,   ///< read as far as QSettings could; `errorLine` names the first bad line
        Unreadable, ///< not a plain file, or it cannot be opened
    };

    Kind kind = Kind::Missing;
    /// 1-based; 0 when QSettings reports an error it cannot be traced to a line.
    int errorLine = 0;
    bool startsWithBom = false;
    /// Every key QSettings read, `group/key` as QSettings names them.
    QVariantMap values;
};

/// The settings INI file, read and written without ever waiting long for it.
///
/// QSettings alone has two faults here. It calls a file faulty whose UTF-8
/// byte-order mark stands before a section or a blank line, and it takes the
/// file's `.lock` with QLockFile::lock() before every write, which waits for
/// as long as another live process holds it (until the lock is 30 s old and
/// counts as stale). So QSettings only ever sees a private copy: reads parse a copy without the
/// mark, writes take the lock with a bounded wait, edit a copy and replace the
/// file in one rename, with the mark put back.
class IniFile {
public:
    enum class WriteResult {
        Written,
        Locked,  ///< another process holds the lock; nothing was written
        Refused, ///< the file has an error or cannot be read: it is left as it is
        Failed,  ///< the folder or the file could not be written
    };

    explicit IniFile(QString path);

    const QString& path() const { return m_path; }
    QString lockPath() const { return m_path + QStringLiteral(".lock"); }

    IniSnapshot read() const;
    /// Sets each key to its string value, in the order given.
    WriteResult write(const std::vector<std::pair<QString, QString>>& values, int lockWaitMs) const;

private:
    QString m_path;
};

} // namespace meter::settings
