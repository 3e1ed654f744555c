#include "app/console/screenshots.h"

#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "console/main_window.h"
#include "trend/trend_window.h"

namespace meter::app {

using console::MainWindow;
using trend::TrendWindow;

void scheduleScreenshot(MainWindow& window, const QString& path, int delayMs, QWidget* grabbed,
                        std::function<void()> beforeGrab)
{
    QTimer::singleShot(0, &window, [&window] {
        window.findChild<QPushButton*>(QStringLiteral("联机按钮"))->click();
        // Ticked, not clicked: the ticks may come back ticked from the last run.
        for (const char* name : {"选择框1", "选择框2", "选择框3"})
            window.findChild<QCheckBox*>(QString::fromUtf8(name))->setChecked(true);
        window.findChild<QLineEdit*>(QStringLiteral("隔几秒"))->setText(QStringLiteral("1"));
        window.findChild<QCheckBox*>(QStringLiteral("自动读取选择框"))->click();
    });
    QWidget* shown = grabbed ? grabbed : &window;
    QTimer::singleShot(delayMs, &window, [shown, path, beforeGrab] {
        if (beforeGrab)
            beforeGrab();
        const bool saved = shown->grab().save(path);
        if (!saved)
            std::fprintf(stderr, "meter-console: cannot write %s\n", qPrintable(path));
        QApplication::exit(saved ? 0 : 1);
    });
}

// docs/trend.png: a minute of the three meters, each read about twice a
// second, one axis each, meter 2 left out for a while to show a gap.
void scheduleTrendScreenshot(MainWindow& window, const QString& path, int delayMs)
{
    TrendWindow& trend = window.trendWindow();
    trend.resize(960, 860);
    trend.findChild<QComboBox*>(QStringLiteral("trendSpan"))->setCurrentIndex(0);
    trend.findChild<QCheckBox*>(QStringLiteral("trendPerMeterAxes"))->setChecked(true);
    trend.show();
    const auto tickMeter2 = [&window](bool ticked) {
        return [&window, ticked] { window.findChild<QCheckBox*>(QStringLiteral("选择框2"))->setChecked(ticked); };
    };
    QTimer::singleShot(delayMs * 2 / 5, &window, tickMeter2(false));
    QTimer::singleShot(delayMs * 3 / 5, &window, tickMeter2(true));
    // The pointer over the chart, three quarters along, for the readout.
    const auto pointAtTheChart = [&trend] {
        QWidget* plot = trend.findChild<QWidget*>(QStringLiteral("trendPlot"));
        const QPointF at(plot->width() * 0.75, plot->height() * 0.3);
        QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &move);
        // The two cursors over the last half of the run, with what lies between.
        if (const auto extent = trend.series().extent())
            trend.setCursors(extent->from + (extent->to - extent->from) / 2, extent->to - 1000);
    };
    scheduleScreenshot(window, path, delayMs, &trend, pointAtTheChart);
    QTimer::singleShot(0, &window, [&window] {
        window.findChild<QLineEdit*>(QStringLiteral("隔几秒"))->setText(QStringLiteral("0.2"));
    });
}

} // namespace meter::app
