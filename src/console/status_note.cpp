/*
 * Holds one note at a time and its rank, and takes it away when its time is up. show() sets the
 * text before refreshing the label, whose render callback reads it; the timeout and withdraw()
 * both end in clear().
 */
#include "console/status_note.h"

#include "widgets/message_label.h"

namespace meter::console {

StatusNote::StatusNote(QWidget* parent) : QObject(parent), m_label(new widgets::MessageLabel(parent))
{
    m_label->setObjectName(QStringLiteral("statusNote"));
    // Its width is what StatusMessages gives it; a long note must not widen the fixed window.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setRender([this] { return m_text; });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StatusNote::clear);
}

void StatusNote::show(const QString& text, StatusRank rank, std::chrono::milliseconds shownFor)
{
    m_text = text;
    m_rank = rank;
    // Starting a running timer restarts it, so a new note gets its full time.
    m_timer.start(shownFor);
    m_label->refresh();
}

void StatusNote::withdraw(const QString& text)
{
    if (!m_text.isEmpty() && m_text == text) {
        m_timer.stop();
        clear();
    }
}

void StatusNote::clear()
{
    m_text.clear();
    m_rank = StatusRank::Info;
    m_label->refresh();
}

} // namespace meter::console
