// The traffic list copies the pixels of cells it drew before instead of
// drawing their glyphs again: what lands on the screen must be what drawing
// straight puts there, in every place and colour, the first time and after.

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "traffic_view/cached_cells.h"

using namespace meter::traffic_view;

class CachedCellsTest : public QObject {
    Q_OBJECT
private slots:
    void samePixelsAsDrawingStraight_data();
    void samePixelsAsDrawingStraight();
    void manyDistinctCellsStayRight();
};

namespace {

constexpr QSize kScreen(360, 60);

/// A row's background, then one cell's text, as the list paints them.
QImage paintRow(CachedCells* cells, const QString& text, const QRect& area, int flags, QColor pen, QColor background)
{
    QImage screen(kScreen, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    painter.fillRect(QRect(0, area.top(), kScreen.width(), area.height()), background);
    painter.setPen(pen);
    const QRect cell = area.adjusted(4, 0, -4, 0);
    const auto draw = [&](QPainter& into) { into.drawText(cell, flags | Qt::TextSingleLine, text); };
    if (cells)
        cells->paint(painter, {text, area, pen.rgba(), background.rgba(), flags}, draw);
    else
        draw(painter);
    return screen;
}

} // namespace

void CachedCellsTest::samePixelsAsDrawingStraight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<QColor>("background");
    const int row = QFontMetrics(QApplication::font()).height() + 4;
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    QTest::newRow("bytes") << QStringLiteral("01 03 00 00 00 23 04 13") << QRect(10, 5, 220, row) << left
                           << QColor(0x00, 0x40, 0x90) << QColor(Qt::white);
    QTest::newRow("verdict, other row colour")
        << QString::fromUtf8("\xE5\xBA\x94\xE7\xAD\x94\xE6\xAD\xA3\xE5\xB8\xB8 \xE5\x9C\xB0\xE5\x9D\x80" "1 70")
        << QRect(37, 21, 200, row) << left << QColor(Qt::black) << QColor(0xF5, 0xF5, 0xF5);
    QTest::newRow("right-aligned, selected") << QStringLiteral("78.212") << QRect(300, 0, 55, row) << right
                                             << QColor(Qt::white) << QColor(0x30, 0x8C, 0xC6);
    QTest::newRow("too wide for its cell") << QStringLiteral("01 03 46 00 01 00 00 03 2E DD 04 B0 00 EB 00 …")
                                           << QRect(3, 30, 90, row) << left << QColor(0xC0, 0x00, 0x00)
                                           << QColor(Qt::white);
}

void CachedCellsTest::samePixelsAsDrawingStraight()
{
    QFETCH(QString, text);
    QFETCH(QRect, area);
    QFETCH(int, flags);
    QFETCH(QColor, pen);
    QFETCH(QColor, background);
    const QImage straight = paintRow(nullptr, text, area, flags, pen, background);
    CachedCells cells;
    // Seen first, then drawn into its image, then copied from it, twice: the
    // copy lands wherever the cell is, so once in another place.
    for (int pass = 0; pass < 4; ++pass)
        QCOMPARE(paintRow(&cells, text, area, flags, pen, background), straight);
    QCOMPARE(cells.images(), 1);
    const QRect moved = area.translated(1, 3);
    QCOMPARE(paintRow(&cells, text, moved, flags, pen, background),
             paintRow(nullptr, text, moved, flags, pen, background));
    // Another colour, another alignment is another cell.
    QCOMPARE(paintRow(&cells, text, area, flags, Qt::darkGreen, background),
             paintRow(nullptr, text, area, flags, Qt::darkGreen, background));
    const int otherSide = flags ^ (Qt::AlignLeft | Qt::AlignRight);
    for (int pass = 0; pass < 3; ++pass)
        QCOMPARE(paintRow(&cells, text, area, otherSide, pen, background),
                 paintRow(nullptr, text, area, otherSide, pen, background));
}

void CachedCellsTest::manyDistinctCellsStayRight()
{
    // Past what it keeps, the cache starts again; every cell still draws right.
    CachedCells cells;
    const QRect area(0, 0, 120, 20);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    for (qsizetype i = 0; i <= CachedCells::kImages; ++i) {
        const QString text = QStringLiteral("reply %1").arg(i);
        for (int pass = 0; pass < 3; ++pass)
            QCOMPARE(paintRow(&cells, text, area, flags, Qt::black, Qt::white),
                     paintRow(nullptr, text, area, flags, Qt::black, Qt::white));
    }
    QVERIFY(cells.images() <= CachedCells::kImages);
    QVERIFY(cells.images() >= 1);
}

QTEST_MAIN(CachedCellsTest)
#include "cached_cells_test.moc"
