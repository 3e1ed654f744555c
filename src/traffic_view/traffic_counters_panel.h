#pragma once

#include <cstdint>

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;
namespace meter::traffic { class TrafficCounters; }

namespace meter::traffic_view {

/// The counters in the traffic window: one row for the whole line, one for
/// each slave address asked, and the reset button. It shows what it is
/// given; the window decides when.
class TrafficCountersPanel : public QWidget {
    Q_OBJECT
public:
    enum Column {
        RequestsColumn, OkColumn, CrcColumn, ExceptionColumn, ShortColumn, NoReplyColumn, WrongColumn,
        MinColumn, MeanColumn, MaxColumn, P99Column, kColumns
    };

    explicit TrafficCountersPanel(QWidget* parent = nullptr);

    void showCounters(const traffic::TrafficCounters& counters);
    /// The text of a cell: row 0 is the total, then the addresses in order.
    QString cellText(int row, int column) const;
    int rowCount() const;
    /// Room for every column and for the total and three addresses.
    QSize sizeHint() const override;
    static constexpr int kAddressRowsShown = 3;

signals:
    void resetClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QTableWidget* m_table = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_stray = nullptr;
    std::uint64_t m_strayFrames = 0;
};

} // namespace meter::traffic_view
