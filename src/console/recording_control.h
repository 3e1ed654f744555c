#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace meter::console {

class RecordingSession;

/// The recording strip below the form: the record button, what the recording
/// is doing (file, rows, or why it stopped) and the buttons that open the
/// trend and traffic windows. It only shows the session and passes the clicks on.
class RecordingControl : public QWidget {
    Q_OBJECT

public:
    explicit RecordingControl(QWidget* parent = nullptr);

    void showSession(const RecordingSession& session);

    QToolButton* recordButton() const { return m_record; }
    QToolButton* trendButton() const { return m_trend; }
    QToolButton* trafficButton() const { return m_traffic; }
    QLabel* statusLabel() const { return m_status; }

signals:
    void recordClicked();
    void trendClicked();
    void trafficClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QToolButton* m_record = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_trend = nullptr;
    QToolButton* m_traffic = nullptr;
    const RecordingSession* m_shown = nullptr;
};

} // namespace meter::console
