#pragma once

#include <QLabel>

#include "settings/settings_store.h"

/// The status bar's word on the settings file (`settingsStatus`): hidden while
/// there is nothing to say, a short line otherwise, the whole story with the
/// file's path as its tool tip.
class SettingsStatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit SettingsStatusLabel(QWidget* parent = nullptr);

    void showStatus(const SettingsStatus& status);

    struct Texts {
        QString line;
        QString toolTip; ///< with the file's path
    };
    /// Both empty for Kind::None.
    static Texts textsFor(const SettingsStatus& status);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    SettingsStatus m_status;
};
