#include "settings_store.h"

#include <memory>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include "combo_index.h"
#include "port_resolver.h"
#include "registers/text_conversions.h"

namespace {

#ifndef Q_OS_WIN
/// Where QSettings keeps the INI file of the organization ZEPO_12864.
QString iniPath()
{
    return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/ZEPO_12864.ini"))
        .absoluteFilePath();
}
#endif

/// Null when there is no store to open.
std::unique_ptr<QSettings> openStore()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\ZEPO_12864"),
                                       QSettings::NativeFormat);
#else
    // QSettings reads the file as it is made: a named pipe there would block
    // the window's start for good. Whatever is not a plain file is no store.
    const QFileInfo file(iniPath());
    if (file.exists() && !file.isFile())
        return nullptr;
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ZEPO_12864"));
#endif
}

#ifndef Q_OS_WIN
/// Whether every line of the INI file is one QSettings understands: blank, a
/// comment, a [section] or a key=value. A missing file is sound.
bool iniFileIsSound(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = file.readAll();
    if (contents.contains('\0'))
        return false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') || line.contains('='))
            continue;
        if (line.startsWith('[') && line.endsWith(']'))
            continue;
        return false;
    }
    return true;
}
#endif

// QSettings parses lazily, reports a file it could not parse only after the
// first look inside, and only to the first reader: it keeps parsed files in a
// process-wide cache. So the file is checked here as well.
bool isUsable(QSettings& settings)
{
    settings.allKeys();
    if (settings.status() != QSettings::NoError)
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return iniFileIsSound(settings.fileName());
#endif
}

QString plainString(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    // Lists, byte arrays and @Variant numbers count as missing, as a
    // registry value of another type would.
    if (value.typeId() != QMetaType::QString)
        return {};
    return value.toString();
}

int storedIndex(const SettingsStore& store, const char* name)
{
    return textToInt(store.readSetting(QString::fromLatin1(name)).toStdString());
}

} // namespace

QString SettingsStore::readSetting(const QString& name) const
{
    const auto settings = openStore();
    if (!settings || !isUsable(*settings))
        return {};
    return plainString(*settings, name);
}

bool SettingsStore::writeSetting(const QString& name, const QString& text)
{
    const auto settings = openStore();
    // A file QSettings could not parse would be rewritten from the little it
    // understood; leave it for the operator to look at instead.
    if (!settings || !isUsable(*settings) || !settings->isWritable())
        return false;
    settings->setValue(name, text);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

void SettingsStore::restoreSettings(QComboBox& deviceId, QComboBox& comPort) const
{
    setComboIndex(deviceId, storedIndex(*this, kDeviceIdSetting));
    setComboIndex(comPort, storedIndex(*this, kComPortSetting));
}

void SettingsStore::loadConfiguredPorts(PortResolver& resolver) const
{
    const auto settings = openStore();
    if (!settings || !isUsable(*settings))
        return;
    settings->beginGroup(QStringLiteral("ports"));
    const QStringList keys = settings->childKeys();
    for (const QString& key : keys) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            continue;
        bool isNumber = false;
        const int n = key.mid(3).toInt(&isNumber);
        const QString path = plainString(*settings, key);
        if (isNumber && n >= 1 && !path.isEmpty())
            resolver.setConfiguredPort(n, path);
    }
    settings->endGroup();
}

QString SettingsStore::location() const
{
#ifdef Q_OS_WIN
    return openStore()->fileName();
#else
    return iniPath();
#endif
}
