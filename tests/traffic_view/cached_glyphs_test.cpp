// The traffic list draws its cells from glyphs looked up or shaped once
// instead of shaping them on every paint: those glyphs and their places must
// be the ones shaping gives.

#include <algorithm>
#include <limits>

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
    void manyDistinctTextsStayRight();
};

void CachedGlyphsTest::sameGlyphsAsShaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << QStringLiteral("01 03 46 00 01 00 00 03 2E DD 04 B0 00 EB 00 …");
    QTest::newRow("time") << QStringLiteral("10:37:51.930");
    QTest::newRow("direction") << QStringLiteral("RX");
    QTest::newRow("milliseconds") << QStringLiteral("78.212");
    QTest::newRow("register") << QStringLiteral("0x00FF");
    // Shaped whole, once: words keep their ligatures, other scripts their fallback fonts.
    QTest::newRow("words") << QStringLiteral("first reply");
    QTest::newRow("verdict") << QString::fromUtf8("\xE5\xBA\x94\xE7\xAD\x94\xE6\xAD\xA3\xE5\xB8\xB8 "
                                                  "\xE5\x9C\xB0\xE5\x9D\x80" "1 70 \xE5\xAD\x97\xE8\x8A\x82");
    QTest::newRow("outside the BMP") << QString::fromUtf8("RX \xF0\x9F\x94\x8C");
}

void CachedGlyphsTest::sameGlyphsAsShaping()
{
    QFETCH(QString, text);
    const QFont font = QApplication::font();
    CachedGlyphs glyphs(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> shaped = layout.glyphRuns();
    const qreal baseline = layout.lineAt(0).ascent();
    // Twice: the second from what the first kept.
    for (int pass = 0; pass < 2; ++pass) {
        const std::optional<CachedGlyphs::Line> line = glyphs.layout(text);
        QVERIFY(line.has_value());
        QCOMPARE(line->glyphs.size(), shaped.size());
        // A run a font, in no set order; x from the leftmost glyph.
        qreal left = std::numeric_limits<qreal>::max();
        for (const QGlyphRun& run : shaped)
            for (const QPointF& at : run.positions())
                left = std::min(left, at.x());
        for (const QGlyphRun& expectedRun : shaped) {
            const auto match = std::find_if(line->glyphs.begin(), line->glyphs.end(), [&](const QGlyphRun& run) {
                return run.rawFont() == expectedRun.rawFont();
            });
            QVERIFY(match != line->glyphs.end());
            QCOMPARE(match->glyphIndexes(), expectedRun.glyphIndexes());
            const QList<QPointF> expected = expectedRun.positions();
            const QList<QPointF> actual = match->positions();
            QCOMPARE(actual.size(), expected.size());
            for (qsizetype i = 0; i < actual.size(); ++i) {
                QVERIFY2(std::abs(actual[i].x() - (expected[i].x() - left)) < 0.5, qPrintable(QString::number(i)));
                QVERIFY2(std::abs(actual[i].y() - (expected[i].y() - baseline)) < 0.5, qPrintable(QString::number(i)));
            }
        }
        QVERIFY(std::abs(line->width - layout.lineAt(0).naturalTextWidth()) < 0.5);
    }
}

void CachedGlyphsTest::manyDistinctTextsStayRight()
{
    // Past what the cache keeps, it starts again and still draws each text.
    CachedGlyphs glyphs(QApplication::font());
    const QString first = QStringLiteral("reply 0");
    const std::optional<CachedGlyphs::Line> before = glyphs.layout(first);
    QVERIFY(before.has_value());
    for (qsizetype i = 1; i <= CachedGlyphs::kShapedTexts + 1; ++i)
        QVERIFY(glyphs.layout(QStringLiteral("reply %1").arg(i)).has_value());
    const std::optional<CachedGlyphs::Line> after = glyphs.layout(first);
    QVERIFY(after.has_value());
    QCOMPARE(after->glyphs.size(), before->glyphs.size());
    QCOMPARE(after->glyphs.front().glyphIndexes(), before->glyphs.front().glyphIndexes());
    QCOMPARE(after->width, before->width);
}

QTEST_MAIN(CachedGlyphsTest)
#include "cached_glyphs_test.moc"
