// A table drawn through the plain-cell delegate looks as one drawn by the
// style: texts in every alignment, a text too long for its column, a
// selected row, an item with its own colours, the table greyed when stale.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTest>

#include "widgets/plain_cell_delegate.h"
#include "widgets/stale_colour.h"

using meter::widgets::PlainCellDelegate;

namespace {


// Expects a table of four rows and five columns: the colour overrides below dereference items that
// exist only once the loop has filled those cells.
void fill(QTableWidget& view, bool stale, int selectedRow)
{
    // Indexed by column, so each column keeps one alignment through all four rows.
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                        Qt::AlignCenter, Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter};
    const char* rows[][5] = {
        {"12.345V", "12.345", "0x30", "0x0003", "电压"},
        {"-1.234A", "-1.234", "0xFB", "0x0004", "a remark far too long for its column to hold"},
        {"", "0", "0x00", "0x0005", "温度：本程序"},
        {"+23.5C", "23.5", "0x0E", "0x0006", "x"},
    };
    view.resize(430, 130);
    view.verticalHeader()->hide();
    // Without wrapping, the long remark in row 1 must be cut to its column, not broken over lines.
    view.setWordWrap(false);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    QPalette colours = view.palette();
    colours.setColor(QPalette::Base, Qt::white);
    // Staleness reaches the cells only through the palette, so an item with its own foreground,
    // such as (3, 4), keeps it.
    colours.setColor(QPalette::Text, stale ? meter::widgets::staleTextColour() : QColor(Qt::black));
    view.setPalette(colours);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(QString::fromUtf8(rows[r][c]));
            item->setTextAlignment(alignments[c]);
            // The table takes ownership of the item.
            view.setItem(r, c, item);
        }
    view.item(3, 4)->setForeground(Qt::red);
    view.item(3, 3)->setBackground(Qt::yellow);
    // A negative row means no selection; row 0 is a valid choice.
    if (selectedRow >= 0)
        view.selectRow(selectedRow);
}

// Builds a fresh table on each call, so two calls with the same stale and selectedRow differ only
// in the delegate.
QImage drawn(bool plainCells, bool stale, int selectedRow)
{
    QTableWidget view(4, 5);
    PlainCellDelegate delegate;
    if (plainCells)
        view.setItemDelegate(&delegate);
    fill(view, stale, selectedRow);
    QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The view does not own its delegate, and the local delegate is destroyed before the view, so
    // it is detached first.
    view.setItemDelegate(nullptr);
    return image;
}

} // namespace

class PlainCellDelegateTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the data rows, so both tables are drawn by the same style whatever the
    // platform's default.
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void looksAsTheStyleDrawsIt_data();
    void looksAsTheStyleDrawsIt();
};

void PlainCellDelegateTest::looksAsTheStyleDrawsIt_data()
{
    QTest::addColumn<bool>("stale");
    QTest::addColumn<int>("selectedRow");
    QTest::newRow("fresh") << false << -1;
    QTest::newRow("stale") << true << -1;
    // Row 1 holds the overlong remark, so this case also covers cut text under the selection
    // colours.
    QTest::newRow("a row selected") << false << 1;
    QTest::newRow("stale, a row selected") << true << 0;
}

void PlainCellDelegateTest::looksAsTheStyleDrawsIt()
{
    QFETCH(bool, stale);
    QFETCH(int, selectedRow);
    const QImage expected = drawn(false, stale, selectedRow);
    const QImage actual = drawn(true, stale, selectedRow);
    QCOMPARE(actual.size(), expected.size());
    // Saved ahead of the comparison, since a failed check returns from the test at once.
    if (qEnvironmentVariableIsSet("DUMP")) {
        expected.save(QStringLiteral("/tmp/h18a_te.png"));
        actual.save(QStringLiteral("/tmp/h18a_ta.png"));
    }
    // Exact equality: a single differing pixel fails the row.
    QVERIFY2(actual == expected, "the table is drawn unlike the style draws it");
}

QTEST_MAIN(PlainCellDelegateTest)
#include "plain_cell_delegate_test.moc"
