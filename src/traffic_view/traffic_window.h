#pragma once

// The traffic window and the objects behind it.
//
//   TrafficFeed (MainWindow's)  the monitor the link's chunks go to: frames,
//                               verdicts, counters, the trace file. It runs
//                               whether this window is open or not.
//   TrafficModel                the list's rows over the monitor's bounded log;
//                               paused, over a copy of it.
//   TrafficListView (`trafficList`)  shows the model, newest at the bottom;
//                               follows the newest unless the operator scrolled
//                               up, painting only the rows in sight that are new.
//   TrafficCountersPanel        the counters per slave address and in total.
//   QTimer                      while the window is shown, brings the list up
//                               to date twice a second and the counters
//                               once; hidden, it stops and nothing here runs.
//   SettingsStore               keeps the window's geometry (`traffic/geometry`).
//
// TrafficWindow builds the controls, owns these objects and wires them; the
// logic lives in them.

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;
namespace meter::settings { class SettingsStore; }

namespace meter::traffic_view {

class TrafficCountersPanel;
class TrafficListView;
class TrafficFeed;
class TrafficModel;

class TrafficWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kGeometrySetting = "traffic/geometry";
    static constexpr int kRefreshMs = 500;
    static constexpr int kCounterRefreshes = 2; // the counters every 2nd refresh

    TrafficWindow(TrafficFeed& feed, settings::SettingsStore& settings, QWidget* parent = nullptr);
    ~TrafficWindow() override;

    TrafficModel& model() { return *m_model; }
    TrafficCountersPanel& countersPanel() { return *m_counters; }
    TrafficListView& list() { return *m_list; }

    /// Brings the list and the counters up to date now, as the timer does.
    void refresh();
    /// The timer runs: only while the window is shown.
    bool isRefreshing() const { return m_timer.isActive(); }
    /// The selected rows as trace lines, one a line, onto the clipboard.
    void copySelectedRows();
    /// Every row of the list as trace lines; false when the file cannot be written.
    bool saveAll(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildList();
    void wireControls();
    void retranslateUi();
    void onPauseToggled(bool paused);
    void onSaveClicked();
    void clearList();
    void showDropped();
    void saveGeometrySetting();

    TrafficFeed& m_feed;
    settings::SettingsStore& m_settings;
    TrafficModel* m_model = nullptr;

    QPushButton* m_pause = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_filterLabel = nullptr;
    QSpinBox* m_filter = nullptr;
    QLabel* m_dropped = nullptr;
    TrafficListView* m_list = nullptr;
    TrafficCountersPanel* m_counters = nullptr;

    QTimer m_timer;
    int m_ticks = 0;
    std::uint64_t m_shownDropped = ~std::uint64_t{0};
};

} // namespace meter::traffic_view
