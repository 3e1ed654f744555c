#pragma once

#include <QString>
#include <QWidget>

namespace meter::widgets {

/// A fixed-size field that shows one value as a line edit shows it: the same
/// frame, font, text place and colours (its palette's Base and Text), but
/// nothing to edit. A value that changes repaints only the text inside the
/// frame: the text sits on an opaque child, so neither the frame nor what lies
/// under the field (a group box) is drawn again. A line edit draws its styled
/// frame, and its parent under it, with every new text.
class ValueField : public QWidget {
    Q_OBJECT

public:
    explicit ValueField(const QString& text = {}, QWidget* parent = nullptr);

    /// Repaints the text only if it differs from the one shown.
    void setText(const QString& text);
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class TextArea;
    friend class TextArea;

    /// Where a line edit of this size puts its text, and the flat inside of
    /// its frame that the text area covers.
    void placeText();
    void drawText(QPainter& painter, QPoint offset) const;

    QString m_text;
    TextArea* m_area = nullptr;
    QRect m_clip;     // the line edit's text rectangle
    QPoint m_origin;  // the text's baseline start
};

} // namespace meter::widgets
