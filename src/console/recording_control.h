#pragma once

#include <QWidget>

#include "console/recording_session.h"

class QLabel;
class QToolButton;

namespace meter::console {

/// The recording strip below the form: the record button, what the recording
/// is doing (file, rows, or why it stopped) and the buttons that open the
/// trend and traffic windows. It only shows the session and passes the clicks on.
class RecordingControl : public QWidget {
    Q_OBJECT

public:
    explicit RecordingControl(QWidget* parent = nullptr);

    void showSession(const RecordingSession& session);
    /// What a stopped recording came to: file, rows, duration and the gaps.
    static QString summaryText(const RecordingSession::Summary& summary, const QString& fileName);
    /// Said beside a running recording's rows until it stops: what the line
    /// did to it (a gap while it was away).
    void setLineNote(const QString& note);

    /// What a test session is doing, beside the recording: its totals while
    /// it runs, why it ended and where its report is once it has.
    void showSessionText(const QString& text, const QString& tip, bool running);

    QToolButton* recordButton() const { return m_record; }
    QToolButton* sessionButton() const { return m_session; }
    QLabel* sessionLabel() const { return m_sessionStatus; }
    QToolButton* trendButton() const { return m_trend; }
    QToolButton* trafficButton() const { return m_traffic; }
    QLabel* statusLabel() const { return m_status; }

signals:
    void recordClicked();
    void sessionClicked();
    void trendClicked();
    void trafficClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void showSessionButton();

    QString m_lineNote;

    QToolButton* m_record = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_session = nullptr;
    QLabel* m_sessionStatus = nullptr;
    bool m_sessionRunning = false;
    QToolButton* m_trend = nullptr;
    QToolButton* m_traffic = nullptr;
    const RecordingSession* m_shown = nullptr;
};

} // namespace meter::console
