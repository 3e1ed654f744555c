#pragma once

#include <optional>
#include <vector>

#include <QDialog>

#include "session/limit_alarm.h"
#include "session/session_config.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace meter::console {

/// What the session dialog asks for: the test session and the alarms.
struct SessionRequest {
    session::SessionConfig config;
    std::vector<session::AlarmSpec> alarms;
};

/// The session dialog beside the record strip: a name and a note, which
/// meter is the battery (or meters 1 → 2 a power path), the stop conditions
/// that apply, and the alarms, one a line as meter-log's --alarm takes them.
/// It only gathers the choices; the window starts the session.
class SessionDialog : public QDialog {
    Q_OBJECT

public:
    explicit SessionDialog(QWidget* parent = nullptr);

    /// The choices as they stand; none while an alarm line is not understood
    /// (the dialog then says which).
    std::optional<SessionRequest> request();

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* noteEdit() const { return m_note; }
    QComboBox* rolesBox() const { return m_roles; }
    QPlainTextEdit* alarmsEdit() const { return m_alarms; }
    /// Check box and value (and hold, where there is one) of each condition.
    struct ConditionRow {
        QCheckBox* on = nullptr;
        QDoubleSpinBox* value = nullptr;
        QDoubleSpinBox* hold = nullptr;
    };
    enum Condition { kCutoff, kTail, kCharge, kEnergy, kDuration, kSilence, kConditions };
    const ConditionRow& condition(Condition c) const { return m_conditions[c]; }

    void accept() override;

private:
    /// The stop conditions, a row each: its tick, its value and how long it holds.
    QGridLayout* buildConditions();

    QLineEdit* m_name = nullptr;
    QLineEdit* m_note = nullptr;
    QComboBox* m_roles = nullptr;
    ConditionRow m_conditions[kConditions];
    QPlainTextEdit* m_alarms = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace meter::console
