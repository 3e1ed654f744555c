// The frame counts draw their words from pieces laid out once: what is on the
// screen must be what a plain label with the same text shows, as the counts
// change and gain digits.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "widgets/frame_counts_label.h"

using meter::widgets::FrameCountsLabel;

namespace {

QImage plainLabelImage(const QString& text, QSize size, Qt::Alignment alignment)
{
    QLabel label(text);
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(alignment);
    label.resize(size);
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// Pixels that differ by more than a shade of anti-aliasing.
int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 48)
                ++count;
        }
    return count;
}

} // namespace

class FrameCountsLabelTest : public QObject {
    Q_OBJECT
private slots:
    void looksAsAPlainLabel_data();
    void looksAsAPlainLabel();
};

void FrameCountsLabelTest::looksAsAPlainLabel_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("alignment");
    const auto counts = [](int accepted, int rejected) {
        return QString::fromUtf8("\xE6\x9C\x89\xE6\x95\x88\xE5\xB8\xA7 %1 / \xE9\x94\x99\xE8\xAF\xAF\xE5\xB8\xA7 %2")
            .arg(accepted)
            .arg(rejected);
    };
    const QStringList changing{counts(0, 0), counts(1, 0), counts(19, 0), counts(20, 3), counts(1087, 12)};
    QTest::newRow("counts, left") << changing << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("counts, right") << changing << int(Qt::AlignRight | Qt::AlignVCenter);
    QTest::newRow("english") << QStringList{QStringLiteral("valid frames 7 / bad frames 0"),
                                            QStringLiteral("valid frames 8 / bad frames 1")}
                             << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("empty") << QStringList{QString()} << int(Qt::AlignLeft | Qt::AlignVCenter);
}

void FrameCountsLabelTest::looksAsAPlainLabel()
{
    QFETCH(QStringList, texts);
    QFETCH(int, alignment);
    FrameCountsLabel label;
    label.setAlignment(Qt::Alignment(alignment));
    QLabel widest(texts.back());
    const QSize size = widest.sizeHint() + QSize(24, 4);
    label.resize(size);
    for (const QString& text : texts) {
        label.setCounts(text);
        QCOMPARE(label.text(), text);
        const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = plainLabelImage(text, size, Qt::Alignment(alignment));
        QCOMPARE(shown.size(), expected.size());
        // Pieces laid out apart may land a fraction of a pixel off the whole
        // line's glyphs; a wrong piece, place or colour differs in many.
        QVERIFY2(differingPixels(shown, expected) <= 3 * text.size(), qPrintable(text));
    }
}

QTEST_MAIN(FrameCountsLabelTest)
#include "frame_counts_label_test.moc"
