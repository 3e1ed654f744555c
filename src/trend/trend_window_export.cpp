// The trend window's "export this range": the readings between the cursors
// (or of the stretch shown) as a recording, and the charts over that range as
// a PNG; both through the rule for every file the programs write.

#include "trend/trend_window.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>

#include <qcustomplot.h>

#include "language/file_texts.h"
#include "recording/recording_loader.h"
#include "trend/trend_charts.h"

namespace meter::trend {

namespace {

/// No PNG is a file of ours to continue: one with contents is replaced only
/// when the operator confirmed it.
bool neverOurs(std::string_view)
{
    return false;
}

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

/// `image` as a PNG at `path`, by the rule for files written.
recording::FileProblem writePng(const QImage& image, const QString& path, recording::ExistingFile existing, bool& written)
{
    written = false;
    recording::OutputFile out = recording::openOutputFile(localPath(path), &neverOurs, existing);
    if (out.action == recording::OutputAction::Refused)
        return out.problem;
    QFile file;
    if (!file.open(out.fd.get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return {};
    written = image.save(&file, "PNG") && file.flush();
    return {};
}

} // namespace

recording::TrendViewport::Range TrendWindow::exportRange() const
{
    if (m_cursorMs[0] && m_cursorMs[1])
        return {std::min(*m_cursorMs[0], *m_cursorMs[1]), std::max(*m_cursorMs[0], *m_cursorMs[1])};
    const QCPRange keys = m_plot->axisRect(kVoltageChart)->axis(QCPAxis::atBottom)->range();
    return {static_cast<std::int64_t>(std::llround(keys.lower * 1000.0)),
            static_cast<std::int64_t>(std::llround(keys.upper * 1000.0))};
}

recording::RangeExport TrendWindow::exportRangeCsv(const QString& path, recording::ExistingFile existing)
{
    const recording::TrendViewport::Range range = exportRange();
    std::vector<recording::Reading> readings;
    if (m_mode == Mode::Live) {
        readings = m_log.inRange(range.from, range.to);
    } else {
        // The file holds every reading; the chart's history only their outline.
        recording::RangeCollector collector(range.from, range.to);
        recording::RecordingLoader(localPath(m_fileName)).run(collector);
        readings = collector.take();
    }
    const auto mode =
        existing == recording::ExistingFile::Replace ? recording::CsvRecorder::Mode::Replace : recording::CsvRecorder::Mode::Append;
    const recording::RangeExport result = recording::writeRecording(readings, localPath(path), mode);
    sayExported(path, result);
    return result;
}

bool TrendWindow::exportRangePng(const QString& path, recording::ExistingFile existing)
{
    const recording::TrendViewport::Range range = exportRange();
    QList<QCPRange> shown;
    for (QCPAxisRect* rect : m_plot->axisRects())
        shown << rect->axis(QCPAxis::atBottom)->range();
    // Drawn over the range, then put back: the view is not the operator's drag.
    m_applyingRange = true;
    for (QCPAxisRect* rect : m_plot->axisRects())
        rect->axis(QCPAxis::atBottom)->setRange(static_cast<double>(range.from) / 1000.0, static_cast<double>(range.to) / 1000.0);
    resample();
    m_plot->replot();
    const QImage image = m_plot->toPixmap().toImage();
    for (int chart = 0; chart < kCharts; ++chart)
        m_plot->axisRect(chart)->axis(QCPAxis::atBottom)->setRange(shown[chart]);
    m_applyingRange = false;
    resample();
    m_plot->replot();

    bool written = false;
    const recording::FileProblem problem = writePng(image, path, existing, written);
    recording::RangeExport result;
    result.written = written;
    result.refusal = problem;
    if (!written && !problem)
        result.error = "cannot write";
    sayExported(path, result);
    return written;
}

bool TrendWindow::savePng(const QString& path, recording::ExistingFile existing)
{
    refreshNow();
    bool written = false;
    writePng(m_plot->toPixmap().toImage(), path, existing, written);
    return written;
}

void TrendWindow::onExportClicked()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString csvFilter = tr("CSV 记录 (*.csv)");
    const QString pngFilter = tr("PNG 图片 (*.png)");
    QString chosenFilter = csvFilter;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = QFileDialog::getSaveFileName(this, tr("导出这段时间"), QDir(folder).filePath(QStringLiteral("range-%1.csv").arg(stamp)),
                                                csvFilter + QStringLiteral(";;") + pngFilter, &chosenFilter);
    if (path.isEmpty())
        return;
    // The dialog asked before replacing the file it returned; a suffix added
    // here names a file it did not ask about.
    recording::ExistingFile existing = recording::ExistingFile::Replace;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("png")) {
        path += chosenFilter == pngFilter ? QStringLiteral(".png") : QStringLiteral(".csv");
        existing = recording::ExistingFile::Keep;
    }
    if (QFileInfo(path).suffix().toLower() == QLatin1String("png"))
        exportRangePng(path, existing);
    else
        exportRangeCsv(path, existing);
}

void TrendWindow::sayExported(const QString& path, const recording::RangeExport& result)
{
    const QString name = QDir::toNativeSeparators(path);
    QString text;
    if (result.refusal)
        text = tr("无法导出到 %1：%2").arg(name, language::fileRefusalText(result.refusal));
    else if (!result.written && result.errorNumber != 0)
        text = tr("无法导出到 %1：%2")
                   .arg(name, language::fileRefusalText({recording::FileRefusal::SystemError, result.errorNumber}));
    else if (!result.written)
        text = tr("无法写入 %1").arg(name);
    else if (QFileInfo(path).suffix().toLower() == QLatin1String("png"))
        text = tr("已把这段时间的图保存到 %1").arg(name);
    else
        text = tr("已把 %1 个读数导出到 %2").arg(result.rows).arg(name);
    if (result.written && m_mode == Mode::Live && m_log.dropped() && m_log.oldestMs() &&
        exportRange().from < *m_log.oldestMs())
        text += tr("（%1 以前的读数已不在内存中）")
                    .arg(QDateTime::fromMSecsSinceEpoch(*m_log.oldestMs()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    m_exportMessage->setText(text);
}

} // namespace meter::trend
