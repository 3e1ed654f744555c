#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include <QObject>
#include <QString>

#include "recording/recording_loader.h"
#include "recording/trend_series.h"

namespace meter::trend {

/// A recorded file read on a thread of its own into a trend series of its
/// own, so that the window stays responsive however large the file is: the
/// series is handed over whole when the reading ends (or is cancelled). The
/// window polls progress(); finished() comes on the thread that started it.
class RecordingLoad : public QObject {
    Q_OBJECT

public:
    explicit RecordingLoad(QObject* parent = nullptr);
    /// Cancels and waits for the thread.
    ~RecordingLoad() override;

    void start(const QString& path);
    void cancel();
    bool running() const { return m_thread.joinable(); }
    /// 0 to 1: bytes read of the bytes to read.
    double progress() const;

    /// After finished(): what the file gave, and the series drawn from it.
    const recording::LoadResult& result() const { return m_result; }
    recording::TrendSeries takeSeries();

signals:
    void finished();

private:
    std::unique_ptr<recording::RecordingLoader> m_loader;
    std::unique_ptr<recording::TrendSeries> m_series;
    recording::LoadResult m_result;
    std::thread m_thread;
    std::uint64_t m_generation = 0;
};

} // namespace meter::trend
