#pragma once

#include <QPushButton>

/// The status bar's button that opens the traffic window; it keeps its own
/// texts in the current language.
class TrafficButton : public QPushButton {
    Q_OBJECT
public:
    explicit TrafficButton(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
};
