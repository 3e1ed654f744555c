#include "settings/ini_file.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

namespace meter::settings {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

/// Private copies of a file's text for QSettings to parse. QSettings caches
/// parsed files by name and reads one again only when its size or time
/// differ, so every copy gets a name of its own.
class ParseCopies {
public:
    bool isValid() const { return m_dir.isValid(); }

    /// The copy's path, or empty when it could not be written.
    QString place(const QByteArray& contents)
    {
        const QString path = m_dir.filePath(QStringLiteral("copy%1.ini").arg(++m_copies));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            return {};
        return path;
    }

    struct Parsed {
        QVariantMap values;
        bool formatError = false;
    };

    std::optional<Parsed> parse(const QByteArray& contents)
    {
        const QString path = place(contents);
        if (path.isEmpty())
            return std::nullopt;
        QSettings settings(path, QSettings::IniFormat);
        Parsed parsed;
        for (const QString& key : settings.allKeys())
            parsed.values.insert(key, settings.value(key));
        parsed.formatError = settings.status() == QSettings::FormatError;
        return parsed;
    }

private:
    QTemporaryDir m_dir;
    int m_copies = 0;
};

/// Where each line ends, past its terminator ("\n", "\r\n" or a lone "\r", as
/// QSettings reads them); a last line without one ends at the end of the text.
std::vector<qsizetype> lineEnds(const QByteArray& text)
{
    std::vector<qsizetype> ends;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ends.push_back(i + 1);
    }
    if (ends.empty() || ends.back() != text.size())
        ends.push_back(text.size());
    return ends;
}

int lineAt(const std::vector<qsizetype>& ends, qsizetype position)
{
    int line = 1;
    for (qsizetype end : ends) {
        if (position < end)
            break;
        ++line;
    }
    return line;
}

/// The first line whose addition makes QSettings report an error: the
/// shortest faulty run of leading lines, found by halving. QSettings is the
/// judge, so its own rules (no '#' comments, a section needs its ']', a
/// quoted value may span lines) need not be repeated here. 0 when even the
/// whole text parses (the error was not in the lines).
int firstBadLine(const QByteArray& text, const std::vector<qsizetype>& ends, ParseCopies& copies)
{
    const auto faulty = [&](std::size_t lines) {
        const auto parsed = copies.parse(text.left(ends[lines - 1]));
        return parsed && parsed->formatError;
    };
    std::size_t good = 0;
    std::size_t bad = ends.size();
    if (!faulty(bad))
        return 0;
    while (bad - good > 1) {
        const std::size_t middle = good + (bad - good) / 2;
        if (faulty(middle))
            bad = middle;
        else
            good = middle;
    }
    return static_cast<int>(bad);
}

/// `contents` is the file's text without its byte-order mark.
IniSnapshot snapshotOf(const QByteArray& contents, bool startsWithBom)
{
    IniSnapshot snapshot;
    snapshot.startsWithBom = startsWithBom;
    ParseCopies copies;
    const auto parsed = copies.isValid() ? copies.parse(contents) : std::nullopt;
    if (!parsed) {
        snapshot.kind = IniSnapshot::Kind::Unreadable;
        return snapshot;
    }
    snapshot.values = parsed->values;
    snapshot.kind = IniSnapshot::Kind::Sound;
    // A zero byte is no text: QSettings would store it back as an escape,
    // which is not what whoever put it there meant either.
    const qsizetype zero = contents.indexOf('\0');
    if (zero >= 0) {
        snapshot.kind = IniSnapshot::Kind::HasError;
        snapshot.errorLine = lineAt(lineEnds(contents), zero);
    } else if (parsed->formatError) {
        snapshot.kind = IniSnapshot::Kind::HasError;
        snapshot.errorLine = firstBadLine(contents, lineEnds(contents), copies);
    }
    return snapshot;
}

struct FileText {
    IniSnapshot::Kind kind = IniSnapshot::Kind::Missing;
    QByteArray contents; ///< without the byte-order mark
    bool startsWithBom = false;
};

FileText readText(const QString& path)
{
    FileText text;
    const QFileInfo info(path);
    // A link that leads nowhere holds nothing to lose, as a missing file.
    if (!info.exists())
        return text;
    // QSettings reads the file as it is made: a named pipe or an endless
    // device there would block the window for good.
    text.kind = IniSnapshot::Kind::Unreadable;
    if (!info.isFile())
        return text;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return text;
    text.contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return text;
    text.kind = IniSnapshot::Kind::Sound;
    text.startsWithBom = text.contents.startsWith(kBom);
    if (text.startsWithBom)
        text.contents.remove(0, kBom.size());
    return text;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

IniSnapshot IniFile::read() const
{
    const FileText text = readText(m_path);
    if (text.kind != IniSnapshot::Kind::Sound) {
        IniSnapshot snapshot;
        snapshot.kind = text.kind;
        return snapshot;
    }
    return snapshotOf(text.contents, text.startsWithBom);
}

IniFile::WriteResult IniFile::write(const std::vector<std::pair<QString, QString>>& values, int lockWaitMs) const
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return WriteResult::Failed;
    QLockFile lock(lockPath());
    if (!lock.tryLock(lockWaitMs))
        return lock.error() == QLockFile::LockFailedError ? WriteResult::Locked : WriteResult::Failed;

    // Read again under the lock: another writer may have changed it since.
    const FileText text = readText(m_path);
    if (text.kind == IniSnapshot::Kind::Unreadable)
        return WriteResult::Refused;
    // Rewritten from what QSettings understood, a faulty file would lose the
    // rest; it is left for the operator to mend.
    if (text.kind == IniSnapshot::Kind::Sound && snapshotOf(text.contents, false).kind != IniSnapshot::Kind::Sound)
        return WriteResult::Refused;

    ParseCopies copies;
    const QString copy = copies.isValid() ? copies.place(text.contents) : QString();
    if (copy.isEmpty())
        return WriteResult::Failed;
    {
        QSettings settings(copy, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return WriteResult::Failed;
    }
    QFile edited(copy);
    if (!edited.open(QIODevice::ReadOnly))
        return WriteResult::Failed;
    const QByteArray contents = (text.startsWithBom ? kBom : QByteArray()) + edited.readAll();

    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size() || !out.commit())
        return WriteResult::Failed;
    return WriteResult::Written;
}

} // namespace meter::settings
