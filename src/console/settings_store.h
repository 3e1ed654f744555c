#pragma once

#include <QString>

class PortResolver;
class QComboBox;
class QSettings;

/// The two operator choices that outlive a run, kept as plain strings:
/// `Modbus_id` and `Modbus_com`, the 0-based indexes of the device ID and COM
/// lists. On Windows the registry key HKEY_CURRENT_USER\Software\ZEPO_12864,
/// elsewhere ZEPO_12864.ini in the user's configuration folder. Its `ports`
/// group names the device behind a COM number (`COM1=/dev/ttyUSB0`).
///
/// Nothing is kept in memory: every call opens the store afresh, so the combo
/// boxes hold the live values and the store the last saved ones. A store that
/// cannot be read gives empty texts; one that cannot be written is left alone.
class SettingsStore {
public:
    static constexpr const char* kDeviceIdSetting = "Modbus_id";
    static constexpr const char* kComPortSetting = "Modbus_com";

    /// The stored text, or empty when missing, unreadable or not a plain string.
    QString readSetting(const QString& name) const;
    /// Stores `text` as a string value; false when the store refused it.
    bool writeSetting(const QString& name, const QString& text);

    /// The stored indexes become the current indexes of the two lists.
    void restoreSettings(QComboBox& deviceId, QComboBox& comPort) const;
    /// Hands every `ports/COMn` entry to the resolver.
    void loadConfiguredPorts(PortResolver& resolver) const;

    /// Where the store lives: the INI file path, or the registry key on Windows.
    QString location() const;
};
