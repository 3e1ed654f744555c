// The traffic list draws most cells from glyphs looked up once instead of
// shaping them: those glyphs and their places must be the ones shaping gives.

#include <QApplication>
#include <QFontDatabase>
#include <QTextLayout>
#include <QtTest>

#include "traffic_view/cached_glyphs.h"

using namespace meter::traffic_view;

class CachedGlyphsTest : public QObject {
    Q_OBJECT
private slots:
    void sameGlyphsAsShaping_data();
    void sameGlyphsAsShaping();
    void textTheFontCannotDrawIsLeftToShaping();
};

void CachedGlyphsTest::sameGlyphsAsShaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << QStringLiteral("01 03 46 00 01 00 00 03 2E DD 04 B0 00 EB 00 …");
    QTest::newRow("time") << QStringLiteral("10:37:51.930");
    QTest::newRow("direction") << QStringLiteral("RX");
    QTest::newRow("milliseconds") << QStringLiteral("78.212");
    QTest::newRow("register") << QStringLiteral("0x00FF");
}

void CachedGlyphsTest::sameGlyphsAsShaping()
{
    QFETCH(QString, text);
    const QFont font = QApplication::font();
    CachedGlyphs glyphs(font);
    const std::optional<CachedGlyphs::Line> line = glyphs.layout(text);
    QVERIFY(line.has_value());

    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> shaped = layout.glyphRuns();
    QCOMPARE(shaped.size(), 1);
    QCOMPARE(line->glyphs.glyphIndexes(), shaped.front().glyphIndexes());
    const QList<QPointF> expected = shaped.front().positions();
    const QList<QPointF> actual = line->glyphs.positions();
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        QVERIFY2(std::abs(actual[i].x() - (expected[i].x() - expected[0].x())) < 0.5, qPrintable(QString::number(i)));
    QVERIFY(std::abs(line->width - layout.lineAt(0).naturalTextWidth()) < 0.5);
}

void CachedGlyphsTest::textTheFontCannotDrawIsLeftToShaping()
{
    CachedGlyphs glyphs(QApplication::font());
    QVERIFY(!glyphs.layout(QString::fromUtf8("RX \xF0\x9F\x94\x8C")).has_value()); // outside the BMP
    QVERIFY(!glyphs.layout(QStringLiteral("first reply")).has_value()); // words keep their ligatures
    QVERIFY(!glyphs.layout(QString::fromUtf8("\xE5\x9C\xB0\xE5\x9D\x80 1")).has_value()); // a fallback font's
    QVERIFY(glyphs.layout(QStringLiteral("TX")).has_value()); // and a cell after them still is not
}

QTEST_MAIN(CachedGlyphsTest)
#include "cached_glyphs_test.moc"
