#pragma once

// The trend window and the objects behind it.
//
//   TrendSeries        every meter's readings held within bounds, and the
//                      power path (efficiency P(2)/P(1) and loss P(1)−P(2)
//                      per rotation round, load power P(3));
//                      handed out as min/max columns of a time range, as many
//                      as the chart is wide.
//   TrendViewport      which stretch of time shows: the chosen span ending at
//                      the newest reading, or where the operator dragged or
//                      zoomed it.
//   QCustomPlot        (`trendPlot`) three charts stacked on one time axis:
//                      voltage, current, power; one colour per meter, the
//                      efficiency P(2)/P(1) on the power chart's right axis,
//                      the loss P(1)−P(2) on its left one.
//   `trendPowerPath`   the live efficiency, loss and load power of the newest
//                      round, blank once a round goes by without them or the
//                      meters fall silent.
//   RangeStatistics    between the two cursors (Ctrl+click, Shift+click):
//                      each meter's values at both, the difference, min, max,
//                      mean and the integral (Ah, Wh), from the readings.
//   SettingsStore      the live window's geometry, span and follow choice,
//                      under `trend/`.
//   RecordingLoad      a file window's recording, read on a thread of its
//                      own into a series that is handed over at the end;
//                      `trendLoadProgress` and `trendLoadCancel` meanwhile.
//
// TrendWindow builds the controls, owns these objects and wires them; the logic
// lives in them. A live window is fed one reading per accepted reply; a file
// window shows a recording read back.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "recording/csv_reader.h"
#include "recording/reading.h"
#include "recording/trend_series.h"
#include "recording/trend_viewport.h"

class QCheckBox;
class QComboBox;
class QCPGraph;
class QCPItemStraightLine;
class QMouseEvent;
class QCustomPlot;
class QLabel;
class QProgressBar;
class QPushButton;
namespace meter::settings { class SettingsStore; }

namespace meter::trend {

class RecordingLoad;

class TrendWindow : public QWidget {
    Q_OBJECT

public:
    enum class Mode { Live, File };

    /// Time between a new reading and the chart showing it: a chart redrawn
    /// with every reply would cost more than the rest of the console.
    static constexpr int kRefreshMs = 1000;

    /// `settings` must outlive the window; only a live window remembers.
    TrendWindow(Mode mode, settings::SettingsStore& settings, QWidget* parent = nullptr);
    ~TrendWindow() override;

    /// A window of its own on the recorded file at `path`, shown, and gone
    /// when closed.
    static TrendWindow* openFile(const QString& path, settings::SettingsStore& settings, QWidget* parent);

    void addReading(const recording::Reading& reading);
    /// Starts reading a recorded file into this window in the background;
    /// what cannot be read is named with its line in the window's message
    /// once it is read (fileLoaded()).
    void loadFile(const QString& path);
    bool loading() const;
    bool savePng(const QString& path);

    /// Samples the series into the graphs and redraws at once.
    void refreshNow();

    Mode mode() const { return m_mode; }
    const recording::TrendSeries& series() const { return m_series; }
    const recording::TrendViewport& viewport() const { return m_viewport; }
    QCustomPlot* plot() const { return m_plot; }

    /// Puts the two cursors at these wall-clock instants (Ctrl+click and
    /// Shift+click do the same) and says what lies between them.
    void setCursors(std::int64_t firstMs, std::int64_t secondMs);
    void clearCursors();

signals:
    /// A file given to loadFile() has been read, or its reading cancelled.
    void fileLoaded();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    /// The pointer leaving the chart clears the readout and its line.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MeterGraphs {
        QCPGraph* voltage = nullptr;
        QCPGraph* current = nullptr;
        QCPGraph* power = nullptr;
    };

    void buildControls();
    /// The power path, the readout, the message and the loading progress.
    void buildMessages();
    void buildPlot();
    void wire();
    void retranslateUi();
    void restoreChoices();
    void rememberGeometry();
    void scheduleRefresh();
    MeterGraphs& graphsOf(int address);
    void applyRange();
    void resample();
    void rescaleValues();
    void onRangeDragged();
    /// The span box's item for a dragged or zoomed view; no span has this value.
    static constexpr int kCustomSpan = -1;

    void onSpanChosen(int index);
    /// Selects the viewport's span, or the custom item for a dragged view.
    void showSpan();
    void onFollowToggled(bool follow);
    void onOpenClicked();
    void onSaveClicked();
    /// Tick labels as fine as the range shown; its date in the axis label.
    void labelTimeAxis();
    void showReadout(const QPoint& position);
    void showReadoutAt(double key);
    void showPowerPath();
    void onPlotClicked(QMouseEvent* event);
    void placeCursorLines();
    /// The line under the pointer across all three charts; none hides it.
    void placePointerLine(std::optional<double> key);
    void showCursorStatistics();
    QString meterName(int address) const;
    QString fileMessage() const;
    void onFileLoaded();
    void showLoadProgress();

    /// What reading a recorded file found, kept so that the message can be
    /// written again in another language.
    struct FileProblems {
        std::uint64_t readings = 0;
        bool headerAccepted = true;
        std::vector<recording::CsvProblem> errors;
        std::uint64_t errorCount = 0;
        std::vector<recording::CsvProblem> notes;
        recording::FileProblem refusal;
        std::uint64_t outOfOrder = 0;
        std::uint64_t leftOut = 0;
        bool cancelled = false;
    };

    Mode m_mode;
    settings::SettingsStore& m_settings;
    recording::TrendSeries m_series;
    recording::TrendViewport m_viewport;
    QTimer m_refresh;
    QTimer m_powerPathExpiry;
    bool m_applyingRange = false;
    bool m_everShown = false;
    QString m_fileName;
    FileProblems m_file;

    QComboBox* m_span = nullptr;
    QCheckBox* m_follow = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_powerPath = nullptr;
    QLabel* m_readout = nullptr;
    /// Until the pointer first crosses the chart, the readout says what it is for.
    bool m_readoutAtPointer = false;
    /// The time the pointer last pointed at, to write the readout again in another language.
    double m_readoutKey = 0;
    QLabel* m_message = nullptr;
    RecordingLoad* m_load = nullptr;
    QTimer m_loadProgressTimer;
    QProgressBar* m_loadProgress = nullptr;
    QPushButton* m_loadCancel = nullptr;
    QCustomPlot* m_plot = nullptr;
    std::map<int, MeterGraphs> m_graphs;
    QCPGraph* m_efficiency = nullptr;
    QCPGraph* m_loss = nullptr;
    /// The cursors' instants; a line on each chart marks each.
    std::optional<std::int64_t> m_cursorMs[2];
    std::vector<QCPItemStraightLine*> m_cursorLines;
    std::vector<QCPItemStraightLine*> m_pointerLines;
    QLabel* m_cursorStats = nullptr;
};

} // namespace meter::trend
