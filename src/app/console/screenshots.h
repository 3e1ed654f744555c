#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace meter::console {
class MainWindow;
}

namespace meter::app {

/// How the screenshots in docs/ are made (with --lang for each language):
/// connects, ticks the three channels and auto-refresh every second, and grabs
/// the window (or `grabbed`, another of its windows) into `path` once it has
/// been reading for `delayMs`, right after `beforeGrab`, then quits.
void scheduleScreenshot(console::MainWindow& window, const QString& path, int delayMs, QWidget* grabbed = nullptr,
                        std::function<void()> beforeGrab = {});

/// The trend window's screenshot: its span at a minute, the pointer and the
/// two cursors on the chart.
void scheduleTrendScreenshot(console::MainWindow& window, const QString& path, int delayMs);

} // namespace meter::app
