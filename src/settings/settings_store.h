#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QString>
#include <QTimer>
#include <QVariantMap>

#include "link/link_setup.h"
#include "settings/ini_file.h"

namespace meter::link { class PortResolver; }

namespace meter::settings {

/// What the status bar says about the settings file; Kind::None says nothing.
struct SettingsStatus {
    enum class Kind {
        None,
        FileError,   ///< read as far as it could be, never rewritten; `line` is the first bad one (0: unknown)
        Unreadable,  ///< not a plain file or not readable: nothing read, nothing saved
        Postponed,   ///< another process holds the file's lock; the store tries again every second
        SavedLate,   ///< what was postponed has been saved
        WriteFailed, ///< the folder or the file could not be written
    };

    Kind kind = Kind::None;
    int line = 0;
    QString path;

    friend bool operator==(const SettingsStatus&, const SettingsStatus&) = default;
};

/// The operator choices that outlive a run, kept as plain strings:
/// `Modbus_id` and `Modbus_com`, the 0-based indexes of the device ID and COM
/// lists, and the window's own choices in the `ui` group. On Windows the
/// registry key HKEY_CURRENT_USER\Software\ZEPO_12864, elsewhere
/// ZEPO_12864.ini in the user's configuration folder. Its `ports` group names
/// the device behind a COM number (`COM1=/dev/ttyUSB0`).
///
/// Every read opens the file afresh, so the controls hold the live values and
/// the file the last saved ones. The one thing kept in memory is a write the
/// file's lock held back: it is retried every second, read back by
/// readSetting meanwhile, and tried once more when the store goes. No call
/// waits longer than kLockWaitMs for the lock.
class SettingsStore {
public:
    static constexpr const char* kDeviceIdSetting = "Modbus_id";
    static constexpr const char* kComPortSetting = "Modbus_com";
    static constexpr const char* kIntervalSetting = "ui/interval";
    static constexpr const char* kPanelTicksSetting = "ui/panelTicks";
    static constexpr int kLockWaitMs = 100;
    static constexpr int kRetryMs = 1000;

    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The stored text, or empty when missing, unreadable or not a plain string.
    QString readSetting(const QString& name) const;
    /// Stores `text` as a string value; false when it was not saved now
    /// (postponed by the lock, or refused: status() says which).
    bool writeSetting(const QString& name, const QString& text);

    /// A stored list index (kDeviceIdSetting, kComPortSetting) as a number;
    /// what is no number reads as 0.
    int storedIndex(const char* name) const;
    /// Hands every `ports/COMn` entry to the resolver.
    void loadConfiguredPorts(link::PortResolver& resolver) const;
    /// Maps COM n to `target` in the `ports` group: a device by its
    /// /dev/serial/by-id/ name where it has one (found under `roots`), so that
    /// a replug onto another ttyUSB number finds the same adapter; a URL or
    /// a device without one as given. As writeSetting, false when not saved now.
    bool storeConfiguredPort(int n, const QString& target, const link::SystemRoots& roots);

    const SettingsStatus& status() const { return m_status; }
    /// Called whenever status() changes.
    void setStatusListener(std::function<void(const SettingsStatus&)> listener);

    /// Where the store lives: the INI file path, or the registry key on Windows.
    static QString location();

private:
    QVariantMap readValues() const;
    bool flush(int lockWaitMs);
    void setStatus(SettingsStatus::Kind kind, int line = 0) const;

    IniFile m_file;
    std::vector<std::pair<QString, QString>> m_pending;
    QTimer m_retry;
    // Reads find the file's faults, so they report too.
    mutable SettingsStatus m_status;
    std::function<void(const SettingsStatus&)> m_listener;
};

} // namespace meter::settings
