#pragma once

#include <functional>

#include <QLabel>

/// A status-bar label whose text is made by a function, so that it can be
/// made again in the new language when the language changes.
class MessageLabel : public QLabel {
    Q_OBJECT

public:
    using Render = std::function<QString()>;

    explicit MessageLabel(QWidget* parent = nullptr);

    void setRender(Render render);
    /// What the label is for; its tool tip, followed by the whole message,
    /// which a narrow status bar may cut short.
    void setHint(Render hint);
    /// Makes the text again from the present state.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    Render m_render;
    Render m_hint;
};
