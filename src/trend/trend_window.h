#pragma once

// The trend window and the objects behind it.
//
//   TrendSeries        every meter's readings held within bounds, where each
//                      fell silent (SeriesGaps: the lines break there), and the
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
//                      mean and the integral (Ah, Wh), from the readings;
//                      a series hidden by a click on its legend entry is
//                      left out.
//   ValueLanes         `trendPerMeterAxes`: each series of a chart in a lane
//                      of its own with its own axis, so that one meter's
//                      range does not squeeze the others'; a value axis
//                      zoomed (Ctrl+wheel, the wheel on the axis) or dragged
//                      on stays put until `trendAutoValues`.
//   ReadingLog         a live window's newest readings themselves, and the
//                      recorded file of a file window, for `trendExportRange`:
//                      the cursors' range (or the one shown) to a recording
//                      (CsvRecorder, and so the rule for files written) or a
//                      PNG of the charts.
//   SettingsStore      the live window's geometry, span and follow choice,
//                      under `trend/`.
//   RecordingLoad      a file window's recording, read on a thread of its
//                      own into a series that is handed over at the end;
//                      `trendLoadProgress` and `trendLoadCancel` meanwhile.
//
// TrendWindow builds the controls, owns these objects and wires them; the logic
// lives in them. A live window is fed one reading per accepted reply; a file
// window shows a recording read back.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "recording/csv_reader.h"
#include "recording/output_file_rule.h"
#include "recording/range_export.h"
#include "recording/reading_log.h"
#include "recording/reading.h"
#include "recording/trend_series.h"
#include "recording/trend_viewport.h"
#include "trend/trend_charts.h"

class QCheckBox;
class QComboBox;
class QCPAbstractLegendItem;
class QCPAxis;
class QCPGraph;
class QCPLegend;
class QCPItemStraightLine;
class QMouseEvent;
class QCustomPlot;
class QHBoxLayout;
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

    /// "Now" on the wall clock the readings are stamped with (UTC ms): where
    /// the right edge of a following view is while the meters are silent.
    using WallClock = std::function<std::int64_t()>;

    /// `settings` must outlive the window; only a live window remembers.
    TrendWindow(Mode mode, settings::SettingsStore& settings, QWidget* parent = nullptr);
    ~TrendWindow() override;

    /// A window of its own on the recorded file at `path`, shown, and gone
    /// when closed.
    static TrendWindow* openFile(const QString& path, settings::SettingsStore& settings, QWidget* parent);

    void addReading(const recording::Reading& reading);
    /// The clock a following live window moves along with; the system's
    /// wall clock until given another.
    void setClock(WallClock clock);
    /// Starts reading a recorded file into this window in the background;
    /// what cannot be read is named with its line in the window's message
    /// once it is read (fileLoaded()).
    void loadFile(const QString& path);
    bool loading() const;
    /// The charts as shown, by the rule for files the programs write.
    bool savePng(const QString& path, recording::ExistingFile existing = recording::ExistingFile::Keep);

    /// What "export this range" takes: between the cursors when both are
    /// set, else the stretch shown.
    recording::TrendViewport::Range exportRange() const;
    /// The readings of exportRange() as a recording at `path`.
    recording::RangeExport exportRangeCsv(const QString& path, recording::ExistingFile existing = recording::ExistingFile::Keep);
    /// The charts over exportRange(), at the size they are shown.
    bool exportRangePng(const QString& path, recording::ExistingFile existing = recording::ExistingFile::Keep);

    /// A series shown or hidden, as a click on its legend entry does:
    /// a meter's address, or kEfficiencySeries / kLossSeries.
    void setSeriesHidden(int series, bool hidden);
    bool seriesHidden(int series) const { return m_hidden.count(series) > 0; }
    static constexpr int kEfficiencySeries = -1;
    static constexpr int kLossSeries = -2;

    /// Samples the series into the graphs and redraws at once.
    void refreshNow();

    Mode mode() const { return m_mode; }
    const recording::TrendSeries& series() const { return m_series; }
    /// What the history and the readings kept for an export take; both are bounded.
    std::size_t historyBytes() const { return m_series.memoryBytes() + m_log.memoryBytes(); }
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
    void hideEvent(QHideEvent* event) override;
    /// The pointer leaving the chart clears the readout and its line.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MeterGraphs {
        QCPGraph* voltage = nullptr;
        QCPGraph* current = nullptr;
        QCPGraph* power = nullptr;
    };

    void buildControls();
    /// The per-meter view, the way back to automatic values and the export.
    QHBoxLayout* buildChartTools();
    /// The power path, the readout, the message and the loading progress.
    void buildMessages();
    void buildPlot();
    void wire();
    void retranslateUi();
    void restoreChoices();
    void rememberGeometry();
    void scheduleRefresh();
    /// Ticks once a refresh period while a shown live window follows, so that
    /// a silence shows as empty time after the last reading; still otherwise.
    void followClock();
    MeterGraphs& graphsOf(int address);
    void applyRange();
    void resample();
    void rescaleValues();
    void onRangeDragged();
    /// Where the follow box's choice is remembered.
    static constexpr const char* kFollowKey = "trend/follow";
    /// The span box's item for a dragged or zoomed view; no span has this value.
    static constexpr int kCustomSpan = -1;

    void onSpanChosen(int index);
    /// Selects the viewport's span, or the custom item for a dragged view.
    void showSpan();
    void onFollowToggled(bool follow);
    void onOpenClicked();
    void onSaveClicked();
    void onExportClicked();
    /// Says how an export went in the window's message.
    void sayExported(const QString& path, const recording::RangeExport& result);
    void onLegendClicked(QCPLegend* legend, QCPAbstractLegendItem* item, QMouseEvent* event);
    /// The series a graph draws (address or k…Series); 0 for none.
    int seriesOf(const QCPGraph* graph) const;
    /// The value axes of one chart zoom or drag only while the pointer is on
    /// them or Ctrl is held; elsewhere the wheel and a drag move the time.
    void chooseValueInteraction(const QPoint& position, Qt::KeyboardModifiers modifiers, bool wheel);
    /// The chart whose axes (margins included) hold `position`; -1 for none.
    int chartAt(const QPoint& position) const;
    void onAutoValuesClicked();
    void onPerMeterAxesToggled(bool perMeter);
    /// Each meter's graph on the chart's shared axis or on its own lane's.
    void placeOnAxes();
    QCPAxis* laneAxisOf(QCPGraph* graph);
    /// Puts each shown series of one chart in a lane of its own.
    void scaleLanes(int chart);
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
    WallClock m_clock;
    QTimer m_followTick;
    QTimer m_powerPathExpiry;
    bool m_applyingRange = false;
    bool m_everShown = false;
    QString m_fileName;
    FileProblems m_file;

    QComboBox* m_span = nullptr;
    QCheckBox* m_follow = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_exportButton = nullptr;
    QCheckBox* m_perMeterAxes = nullptr;
    QPushButton* m_autoValues = nullptr;
    QLabel* m_powerPath = nullptr;
    QLabel* m_readout = nullptr;
    /// Until the pointer first crosses the chart, the readout says what it is for.
    bool m_readoutAtPointer = false;
    /// The time the pointer last pointed at, to write the readout again in another language.
    double m_readoutKey = 0;
    QLabel* m_message = nullptr;
    /// How the last export went.
    QLabel* m_exportMessage = nullptr;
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
    /// Series hidden by a click on their legend entry.
    std::set<int> m_hidden;
    /// Charts whose value axes the operator zoomed or dragged.
    std::array<bool, kCharts> m_manualValues{};
    /// Each left-axis graph's own axis in the per-meter view.
    std::map<QCPGraph*, QCPAxis*> m_laneAxes;
    recording::ReadingLog m_log;
};

} // namespace meter::trend
