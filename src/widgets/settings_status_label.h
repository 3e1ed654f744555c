#pragma once

#include <QLabel>

#include "settings/settings_store.h"

namespace meter::widgets {

/// The status bar's word on the settings file (`settingsStatus`): hidden while
/// there is nothing to say, a short line otherwise, the whole story with the
/// file's path as its tool tip.
class SettingsStatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit SettingsStatusLabel(QWidget* parent = nullptr);

    void showStatus(const settings::SettingsStatus& status);

    struct Texts {
        QString line;
        QString toolTip; ///< with the file's path
    };
    /// Both empty for Kind::None.
    static Texts textsFor(const settings::SettingsStatus& status);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    settings::SettingsStatus m_status;
};

} // namespace meter::widgets
