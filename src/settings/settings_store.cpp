/*
 * Stores settings as plain strings, in the registry on Windows and in an INI file elsewhere.
 * writeSetting() puts a value into m_pending and flush() writes the whole queue; the queue stays
 * filled after a flush only if the file's lock was held, and then m_retry calls flush() until the
 * lock is free. readSetting() looks in that queue first and otherwise loads the stored values
 * anew. Both directions report through setStatus(), which tells the listener about changes only.
 */
#include "settings/settings_store.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include "link/port_resolver.h"
#include "link/serial_port_list.h"
#include "registers/text_conversions.h"
#include "cli/com_port.h"

namespace meter::settings {

namespace {

QString plainString(const QVariant& value)
{
    // Lists, byte arrays and @Variant numbers count as missing, as a
    // registry value of another type would.
    if (value.typeId() != QMetaType::QString)
        return {};
    return value.toString();
}

#ifdef Q_OS_WIN
QSettings registry()
{
    return QSettings(SettingsStore::location(), QSettings::NativeFormat);
}
#endif

} // namespace

SettingsStore::SettingsStore() : m_file(location())
{
    // On Windows this is the registry key; m_file lends its path there but is neither read nor
    // written.
    m_status.path = m_file.path();
    m_retry.setInterval(kRetryMs);
    // Waits 0 ms for the lock, so a tick that still finds it held returns at once. The ticks need
    // a running event loop.
    m_retry.callOnTimeout([this] { flush(0); });
}

SettingsStore::~SettingsStore()
{
    // The last try for a postponed write. It can call the listener, so whatever the listener
    // captures has to outlive the store.
    if (!m_pending.empty())
        flush(kLockWaitMs);
}

QString SettingsStore::location()
{
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\ZEPO_12864");
#else
    return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/ZEPO_12864.ini"))
        .absoluteFilePath();
#endif
}

void SettingsStore::setStatusListener(std::function<void(const SettingsStatus&)> listener)
{
    m_listener = std::move(listener);
    if (m_listener)
        m_listener(m_status);
}

void SettingsStore::setStatus(SettingsStatus::Kind kind, int line) const
{
    SettingsStatus next = m_status;
    next.kind = kind;
    next.line = line;
    if (next == m_status)
        return;
    // Stored before the call, so a listener that asks status() sees the new one.
    m_status = next;
    if (m_listener)
        m_listener(m_status);
}

QVariantMap SettingsStore::readValues() const
{
#ifdef Q_OS_WIN
    QSettings settings = registry();
    QVariantMap values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
#else
    const IniSnapshot snapshot = m_file.read();
    // A write waiting for the lock keeps its word on the status bar.
    if (m_pending.empty()) {
        using Kind = SettingsStatus::Kind;
        // A good read clears just the two faults that a read can find; SavedLate and WriteFailed
        // stay until a write changes them.
        if (snapshot.kind == IniSnapshot::Kind::HasError)
            setStatus(Kind::FileError, snapshot.errorLine);
        else if (snapshot.kind == IniSnapshot::Kind::Unreadable)
            setStatus(Kind::Unreadable);
        else if (m_status.kind == Kind::FileError || m_status.kind == Kind::Unreadable)
            setStatus(Kind::None);
    }
    return snapshot.values;
#endif
}

QString SettingsStore::readSetting(const QString& name) const
{
    for (const auto& [key, text] : m_pending) {
        if (key == name)
            return text;
    }
    return plainString(readValues().value(name));
}

bool SettingsStore::writeSetting(const QString& name, const QString& text)
{
    bool queued = false;
    // A second write of a queued key replaces its text in place, so the queue holds one entry per
    // key and the last value wins.
    for (auto& [key, value] : m_pending) {
        if (key == name) {
            value = text;
            queued = true;
        }
    }
    if (!queued)
        m_pending.emplace_back(name, text);
    // Behind a held lock: the timer takes this along, nobody waits now.
    if (m_retry.isActive())
        return false;
    return flush(kLockWaitMs);
}

bool SettingsStore::flush(int lockWaitMs)
{
    using Kind = SettingsStatus::Kind;
#ifdef Q_OS_WIN
    Q_UNUSED(lockWaitMs);
    QSettings settings = registry();
    for (const auto& [key, value] : m_pending)
        settings.setValue(key, value);
    m_pending.clear();
    settings.sync();
    const bool written = settings.status() == QSettings::NoError;
    setStatus(written ? Kind::None : Kind::WriteFailed);
    return written;
#else
    const IniFile::WriteResult result = m_file.write(m_pending, lockWaitMs);
    if (result == IniFile::WriteResult::Locked) {
        // m_pending is kept for the next try. The other results drop it below, so a refused or
        // failed write is not retried.
        if (!m_retry.isActive())
            m_retry.start();
        setStatus(Kind::Postponed);
        return false;
    }
    // Taken before the status changes: a write that was Postponed ends as SavedLate, one that went
    // through at once as None.
    const bool wasPostponed = m_status.kind == Kind::Postponed;
    m_pending.clear();
    m_retry.stop();
    switch (result) {
    case IniFile::WriteResult::Written:
        setStatus(wasPostponed ? Kind::SavedLate : Kind::None);
        return true;
    case IniFile::WriteResult::Refused: {
        // A read names the fault and its line.
        const IniSnapshot snapshot = m_file.read();
        // The file may have changed since the refusal; if it now reads without a fault, the status
        // becomes WriteFailed, as the values were dropped all the same.
        if (snapshot.kind == IniSnapshot::Kind::HasError)
            setStatus(Kind::FileError, snapshot.errorLine);
        else
            setStatus(snapshot.kind == IniSnapshot::Kind::Unreadable ? Kind::Unreadable : Kind::WriteFailed);
        return false;
    }
    case IniFile::WriteResult::Failed:
    case IniFile::WriteResult::Locked:
        break;
    }
    setStatus(Kind::WriteFailed);
    return false;
#endif
}

int SettingsStore::storedIndex(const char* name) const
{
    return registers::textToInt(readSetting(QString::fromLatin1(name)).toStdString());
}

void SettingsStore::loadConfiguredPorts(link::PortResolver& resolver) const
{
    const QString group = QStringLiteral("ports/");
    const QVariantMap values = readValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!it.key().startsWith(group))
            continue;
        // Cuts the group off, so "ports/COM3" leaves "COM3"; entries without a positive number or
        // with an empty path are skipped.
        const int n = cli::comPortNumber(it.key().mid(group.size()).toStdString());
        const QString path = plainString(it.value());
        if (n > 0 && !path.isEmpty())
            resolver.setConfiguredPort(n, path);
    }
}

bool SettingsStore::storeConfiguredPort(int n, const QString& target, const link::SystemRoots& roots)
{
    // The key has to match the one mappingKey() in port_settings.cpp builds, or PortSettings would
    // not find what is stored here.
    return writeSetting(QStringLiteral("ports/COM%1").arg(n), link::stablePortName(target, roots));
}

} // namespace meter::settings
