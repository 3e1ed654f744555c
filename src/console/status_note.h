#pragma once

#include <chrono>

#include <QObject>
#include <QString>
#include <QTimer>

#include "console/status_priority.h"

namespace meter::widgets { class MessageLabel; }

namespace meter::console {

/// A passing message of the status bar (an alarm coming or going, a
/// session's end, the note on a short interval), shown for a while in a label
/// of its own among StatusMessages. QStatusBar::showMessage() would cover the
/// port's state and the other messages while it shows.
class StatusNote : public QObject {
    Q_OBJECT

public:
    /// The note's label is made as a child of `parent`; StatusMessages takes it in.
    explicit StatusNote(QWidget* parent);

    widgets::MessageLabel* label() const { return m_label; }
    /// Shows `text` as important as `rank` for `shownFor`, in place of any note before it.
    void show(const QString& text, StatusRank rank, std::chrono::milliseconds shownFor);
    /// Takes the note away if it still says `text`.
    void withdraw(const QString& text);

    const QString& text() const { return m_text; }
    StatusRank rank() const { return m_rank; }

private:
    void clear();

    widgets::MessageLabel* m_label = nullptr;
    QTimer m_timer;
    QString m_text;
    StatusRank m_rank = StatusRank::Info;
};

} // namespace meter::console
