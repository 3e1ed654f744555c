#pragma once

#include <functional>

#include <QFontMetrics>
#include <QLabel>

namespace meter::widgets {

/// A status-bar message made by a function, so that it can be made again in
/// the new language when the language changes. A message wider than the room
/// the status bar gives it is cut short at its end; the tool tip says what the
/// label is for and then holds the whole message. Empty, the label hides, so
/// that it takes no room.
class MessageLabel : public QLabel {
    Q_OBJECT

public:
    using Render = std::function<QString()>;
    /// The message cut to fit `room` pixels, for a message whose end matters
    /// more than its middle; without one the message is cut at its end.
    using Fit = std::function<QString(const QFontMetrics& metrics, int room)>;

    explicit MessageLabel(QWidget* parent = nullptr);

    void setRender(Render render, Fit fit = {});
    void setHint(Render hint);
    /// Makes the message again from the present state.
    void refresh();
    /// The whole message, however much of it is shown.
    const QString& message() const { return m_message; }

signals:
    /// The message was made again (it may be the same).
    void messageChanged();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFitted();

    Render m_render;
    Fit m_fit;
    Render m_hint;
    QString m_message;
};

} // namespace meter::widgets
