#pragma once

#include <QCheckBox>

namespace meter::widgets {

/// The auto-refresh check box, whose caption "每隔     秒自动刷新数据" has a
/// blank for the interval box laid over it. The caption keeps its text; the
/// blank is drawn wide enough to clear the box whatever the font, so the "秒"
/// after it stays in sight.
class AutoRefreshCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit AutoRefreshCheckBox(const QString& caption, QWidget* parent = nullptr);

    /// Where, in this box's coordinates, the caption must go on after the blank.
    void setGapEnd(int x);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shownCaption(int textLeft) const;

    int m_gapEnd = 0;
};

} // namespace meter::widgets
