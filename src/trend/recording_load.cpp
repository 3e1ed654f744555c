/*
 * Reads a recording on a worker thread into a series the owner collects afterwards. The worker
 * fills m_series through a sink, then queues its result to the object's own thread, which joins
 * the worker, stores the result and emits finished(). A generation number tells a late result from
 * the current one.
 */
#include "trend/recording_load.h"

#include <QFile>
#include <QMetaObject>

namespace meter::trend {

namespace {

class SeriesSink : public recording::ReadingSink {
public:
    explicit SeriesSink(recording::TrendSeries& series) : m_series(series) {}
    void add(const recording::Reading& reading) override { m_series.add(reading); }
    // Assigns in place, as the sink holds a reference: what was read so far is discarded, the
    // object stays.
    void restart() override { m_series = recording::TrendSeries(); }

private:
    recording::TrendSeries& m_series;
};

} // namespace

RecordingLoad::RecordingLoad(QObject* parent) : QObject(parent) {}

RecordingLoad::~RecordingLoad()
{
    // The worker uses this object's members, and destroying a joinable std::thread ends the
    // program, so it must be joined first.
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void RecordingLoad::start(const QString& path)
{
    // The old worker still uses m_loader and m_series, so it must end before they are replaced.
    cancel();
    if (m_thread.joinable())
        m_thread.join();
    m_loader = std::make_unique<recording::RecordingLoader>(QFile::encodeName(path).toStdString());
    m_series = std::make_unique<recording::TrendSeries>();
    m_result = {};
    const std::uint64_t generation = ++m_generation;
    m_thread = std::thread([this, generation] {
        SeriesSink sink(*m_series);
        recording::LoadResult result = m_loader->run(sink);
        // The result is taken over on this object's thread, after the join.
        QMetaObject::invokeMethod(
            this,
            [this, generation, result = std::move(result)]() mutable {
                // Load 1 may have queued its result just before start() made the generation 2; it
                // is dropped here, or it would join load 2's thread and block.
                if (generation != m_generation)
                    return; // a load started again since
                // Joined before the signal, so running() is false in the slots and they may start
                // another load.
                if (m_thread.joinable())
                    m_thread.join();
                m_result = std::move(result);
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

void RecordingLoad::cancel()
{
    // Only a request: the worker still queues its result, so finished() follows unless another
    // start() or destruction intervenes.
    if (m_loader)
        m_loader->cancel();
}

double RecordingLoad::progress() const
{
    // Also avoids dividing by zero while the total is 0.
    if (!m_loader || m_loader->bytesTotal() == 0)
        return 0.0;
    return static_cast<double>(m_loader->bytesDone()) / static_cast<double>(m_loader->bytesTotal());
}

recording::TrendSeries RecordingLoad::takeSeries()
{
    recording::TrendSeries series = m_series ? std::move(*m_series) : recording::TrendSeries();
    // A second call without a new load returns an empty series.
    m_series.reset();
    return series;
}

} // namespace meter::trend
