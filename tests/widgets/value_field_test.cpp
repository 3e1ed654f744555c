// The value field looks as the line edit it replaces looked, in every state
// the panels use, and what it shows on the screen follows its text and
// colours as they change.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

#include "widgets/stale_colour.h"
#include "widgets/value_field.h"

using meter::widgets::ValueField;

namespace {

struct Look {
    const char* text;
    QColor textColour; // invalid: the palette's own
    QColor baseColour;
};

void applyLook(QWidget& widget, const Look& look)
{
    QPalette colours = QApplication::palette();
    if (look.textColour.isValid())
        colours.setColor(QPalette::Text, look.textColour);
    if (look.baseColour.isValid())
        colours.setColor(QPalette::Base, look.baseColour);
    widget.setPalette(colours);
}

/// A line edit as the panels had them, drawn on its own.
QImage lineEditImage(const Look& look, QSize size)
{
    QLineEdit edit(QString::fromUtf8(look.text));
    edit.resize(size);
    applyLook(edit, look);
    return edit.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage fieldImage(const Look& look, QSize size)
{
    ValueField field(QString::fromUtf8(look.text));
    field.resize(size);
    applyLook(field, look);
    return field.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// What the screen shows of `widget`: the window's backing store, painted
/// only where Qt thought something changed.
QImage onScreen(QWidget& widget)
{
    QWidget* window = widget.window();
    const QPoint at = widget.mapTo(window, QPoint(0, 0));
    const QPixmap shot = window->screen()->grabWindow(window->winId(), at.x(), at.y(), widget.width(), widget.height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

const QColor kAlarm(0xff, 0xb0, 0xb0);

} // namespace

class ValueFieldTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void looksLikeALineEdit_data();
    void looksLikeALineEdit();
    void screenFollowsChanges();
};

void ValueFieldTest::looksLikeALineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("textColour");
    QTest::addColumn<QColor>("baseColour");
    QTest::addColumn<QSize>("size");
    const QSize panel(125, 22);
    QTest::newRow("voltage") << QStringLiteral("12.345V") << QColor() << QColor() << panel;
    QTest::newRow("negative current") << QStringLiteral("-01.23A") << QColor() << QColor() << panel;
    QTest::newRow("elapsed") << QStringLiteral("0:00:00:00") << meter::widgets::staleTextColour() << QColor() << panel;
    QTest::newRow("stale") << QStringLiteral("+23.5C") << meter::widgets::staleTextColour() << QColor() << panel;
    QTest::newRow("alarmed") << QStringLiteral("99.890W") << QColor() << kAlarm << panel;
    QTest::newRow("stale and alarmed") << QStringLiteral("000.0Wh") << meter::widgets::staleTextColour() << kAlarm << panel;
    QTest::newRow("empty") << QString() << QColor() << QColor() << panel;
    QTest::newRow("taller") << QStringLiteral("12.345V") << QColor() << QColor() << QSize(90, 30);
}

void ValueFieldTest::looksLikeALineEdit()
{
    QFETCH(QString, text);
    QFETCH(QColor, textColour);
    QFETCH(QColor, baseColour);
    QFETCH(QSize, size);
    const QByteArray utf8 = text.toUtf8();
    const Look look{utf8.constData(), textColour, baseColour};
    const QImage expected = lineEditImage(look, size);
    const QImage actual = fieldImage(look, size);
    QCOMPARE(actual.size(), expected.size());
    QVERIFY2(actual == expected, "the field is drawn unlike a line edit");
}

void ValueFieldTest::screenFollowsChanges()
{
    // One field on the screen through the changes a panel makes: each new
    // value, going stale and fresh again, an alarm, a value that stays.
    QWidget window;
    window.resize(200, 60);
    auto* field = new ValueField(QStringLiteral("09.999V"), &window);
    field->setGeometry(40, 20, 125, 22);
    // The focus elsewhere, as the references have none.
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 0, 30, 18);
    other->setFocus();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const Look steps[] = {
        {"12.345V", {}, {}},
        {"12.346V", {}, {}},
        {"12.346V", meter::widgets::staleTextColour(), {}},
        {"12.346V", {}, {}},
        {"1.2V", {}, kAlarm},
        {"13.000V", {}, kAlarm},
        {"13.000V", {}, {}},
    };
    for (const Look& step : steps) {
        field->setText(QString::fromUtf8(step.text));
        applyLook(*field, step);
        const QImage expected = lineEditImage(step, field->size());
        QTRY_VERIFY2(onScreen(*field) == expected, step.text);
        QCOMPARE(field->text(), QString::fromUtf8(step.text));
    }
}

QTEST_MAIN(ValueFieldTest)
#include "value_field_test.moc"
