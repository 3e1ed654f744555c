/*
 * Draws one channel of a meter's series as an SVG string of fixed size. The series is first
 * reduced to buckets, and one scale is derived from them and from the chart's time span. The frame
 * and the data are both placed by that scale, so grid, gaps and line agree. SVG paints in document
 * order: the gap shading lies lowest, the grid above it and the data on top.
 */
#include "session/svg_chart.h"

#include <algorithm>
#include <cmath>

#include "session/report_text.h"

namespace meter::session {

namespace {

// Sizes in the units of the viewBox, leaving a plot of 820 by 176. The opening tag in svgChart has
// 900 and 240 written out, so a change of width or height must be made there too.
constexpr double kWidth = 900;
constexpr double kHeight = 240;
constexpr double kLeft = 64;
constexpr double kRight = 16;
constexpr double kTop = 28;
constexpr double kBottom = 36;
constexpr std::size_t kColumns = 600;

} // namespace

// Takes the smallest of 1, 2, 5 and 10 times a power of ten that is not below span / count. From
// 3.0 to 4.2 with a count of 5 the rough step is 0.24 and the power 0.1; 0.1 and 0.2 are too
// small, so the step is 0.5.
double niceStep(double low, double high, int count)
{
    const double span = high - low;
    // Written as a negation so that NaN is caught as well. The callers add the step in a loop, so
    // it must be above 0.
    if (!(span > 0) || count < 1)
        return 1.0;
    const double rough = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough)
            return m * power;
    return 10.0 * power;
}

namespace {

/// Where an instant and a value fall on the chart: the value axis runs from
/// `low` to `high` in whole `step`s.
struct ChartScale {
    std::int64_t fromMs = 0;
    double spanMs = 1;
    double low = 0;
    double high = 1;
    double step = 1;
    static constexpr double kPlotW = kWidth - kLeft - kRight;
    static constexpr double kPlotH = kHeight - kTop - kBottom;

    double x(std::int64_t ms) const
    {
        // Instants outside the span are pinned to the edge of the plot, so a gap that began
        // earlier is drawn from the left edge. scaleFor keeps spanMs at 1 or more.
        return kLeft + kPlotW * std::clamp(static_cast<double>(ms - fromMs) / spanMs, 0.0, 1.0);
    }
    // SVG counts y downwards, so the share is turned round: high falls on 28 and low on 204. This
    // needs high above low, which scaleFor sees to.
    double y(double v) const { return kTop + kPlotH * (1.0 - (v - low) / (high - low)); }
};

ChartScale scaleFor(const std::vector<recording::HistoryBucket>& buckets, const ChartSpec& spec)
{
    // The range starts inside out, so the first value replaces both ends; if no bucket has the
    // channel, it stays so and the axis falls back to 0 to 1.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const recording::HistoryBucket& b : buckets)
        if (b.has(spec.channel)) {
            low = std::min(low, static_cast<double>(b.min[spec.channel]));
            high = std::max(high, static_cast<double>(b.max[spec.channel]));
        }
    if (!(low <= high)) {
        low = 0;
        high = 1;
    }
    // A flat series would give a range of no height and a division by zero in y(). It is widened
    // by 5 % of its value, at least 0.5, on both sides: a constant 12 becomes 11.4 to 12.6.
    if (high - low < 1e-9) {
        const double pad = std::max(std::fabs(low) * 0.05, 0.5);
        low -= pad;
        high += pad;
    }
    ChartScale scale;
    scale.step = niceStep(low, high, 5);
    // Both ends are rounded outwards to whole steps, so grid lines fall on the edges: 11.4 to 12.6
    // with a step of 0.5 becomes 11.0 to 13.0.
    scale.low = std::floor(low / scale.step) * scale.step;
    scale.high = std::ceil(high / scale.step) * scale.step;
    scale.fromMs = spec.fromMs;
    scale.spanMs = static_cast<double>(std::max<std::int64_t>(spec.toMs - spec.fromMs, 1));
    return scale;
}

/// The gaps, the grid with its labels and the frame.
std::string chartFrame(const ChartScale& s, const std::vector<Gap>& gaps, const ChartSpec& spec)
{
    const double plotW = ChartScale::kPlotW;
    const double plotH = ChartScale::kPlotH;
    // Just enough decimals to tell neighbouring labels apart: a step of 0.5 needs one, 0.02 needs
    // two.
    const int decimals = s.step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(s.step)));
    std::string svg;
    for (const Gap& gap : gaps) {
        // Without this, pinning would turn a gap outside the span into a sliver at the edge. The
        // minimum width of 1 below keeps a short gap visible in a long session.
        if (gap.toMs < spec.fromMs || gap.fromMs > spec.toMs)
            continue;
        svg += "<rect class=\"gap\" x=\"" + fixed(s.x(gap.fromMs), 1) + "\" y=\"" + fixed(kTop, 0) + "\" width=\"" +
               fixed(std::max(s.x(gap.toMs) - s.x(gap.fromMs), 1.0), 1) + "\" height=\"" + fixed(plotH, 0) +
               "\" fill=\"#f2d0d0\"><title>gap</title></rect>\n";
    }
    // The half step of slack keeps the top line when repeated adding has drifted slightly above
    // high.
    for (double v = s.low; v <= s.high + s.step / 2; v += s.step) {
        const std::string yv = fixed(s.y(v), 1);
        svg += "<line x1=\"" + fixed(kLeft, 0) + "\" x2=\"" + fixed(kWidth - kRight, 0) + "\" y1=\"" + yv + "\" y2=\"" +
               yv + "\" stroke=\"#ddd\"/>";
        svg += "<text x=\"" + fixed(kLeft - 6, 0) + "\" y=\"" + fixed(s.y(v) + 4, 1) +
               "\" font-size=\"11\" text-anchor=\"end\">" + fixed(v, decimals) + "</text>\n";
    }
    const double minutes = s.spanMs / 60000.0;
    const double tStep = niceStep(0, minutes, 6);
    // The slack is much smaller here, because the time span need not be a whole number of steps
    // and half a step could put a line beyond the frame. Ten minutes give a step of 2 and lines
    // from 0 to 10.
    for (double t = 0; t <= minutes + tStep / 1000; t += tStep) {
        const std::string xv = fixed(kLeft + plotW * t / minutes, 1);
        svg += "<line x1=\"" + xv + "\" x2=\"" + xv + "\" y1=\"" + fixed(kTop, 0) + "\" y2=\"" + fixed(kTop + plotH, 0) +
               "\" stroke=\"#eee\"/>";
        svg += "<text x=\"" + xv + "\" y=\"" + fixed(kHeight - kBottom + 16, 0) +
               "\" font-size=\"11\" text-anchor=\"middle\">" + fixed(t, tStep >= 1 ? 0 : 1) + "</text>\n";
    }
    svg += "<text x=\"" + fixed(kLeft + plotW / 2, 0) + "\" y=\"" + fixed(kHeight - 4, 0) +
           "\" font-size=\"11\" text-anchor=\"middle\">minutes since the start</text>\n";
    svg += "<rect x=\"" + fixed(kLeft, 0) + "\" y=\"" + fixed(kTop, 0) + "\" width=\"" + fixed(plotW, 0) +
           "\" height=\"" + fixed(plotH, 0) + "\" fill=\"none\" stroke=\"#888\"/>\n";
    return svg;
}

/// The band between each column's least and greatest value, and the line
/// through their last values; both broken where a gap lies between columns.
std::string chartSeries(const ChartScale& s, const std::vector<recording::HistoryBucket>& buckets,
                        const std::vector<Gap>& gaps, const ChartSpec& spec)
{
    std::string svg;
    std::string line;
    std::int64_t previousLastMs = 0;
    bool open = false;
    // Writes the points collected so far as one polyline and starts afresh; it does nothing
    // visible when no line is open.
    const auto close = [&] {
        if (open)
            svg += "<polyline fill=\"none\" stroke=\"" + spec.colour + "\" stroke-width=\"1.5\" points=\"" + line + "\"/>\n";
        line.clear();
        open = false;
    };
    for (const recording::HistoryBucket& b : buckets) {
        if (!b.has(spec.channel)) {
            close();
            continue;
        }
        // A gap counts when it lies wholly between the last drawn bucket and this one; one inside
        // a bucket does not break the line. The initial 0 of previousLastMs does no harm, as no
        // line is open then.
        const bool gapBefore = std::any_of(gaps.begin(), gaps.end(), [&](const Gap& g) {
            return g.fromMs >= previousLastMs && g.toMs <= b.firstMs;
        });
        if (open && gapBefore)
            close();
        const double xm = s.x((b.firstMs + b.lastMs) / 2);
        if (b.max[spec.channel] > b.min[spec.channel])
            svg += "<line x1=\"" + fixed(xm, 1) + "\" x2=\"" + fixed(xm, 1) + "\" y1=\"" +
                   fixed(s.y(b.min[spec.channel]), 1) + "\" y2=\"" + fixed(s.y(b.max[spec.channel]), 1) + "\" stroke=\"" +
                   spec.colour + "\" stroke-opacity=\"0.35\"/>";
        // A bucket can have a range without a last value; its greatest value then stands in, since
        // NaN is no coordinate.
        const float last = std::isnan(b.last[spec.channel]) ? b.max[spec.channel] : b.last[spec.channel];
        line += (line.empty() ? "" : " ") + fixed(xm, 1) + "," + fixed(s.y(last), 1);
        open = true;
        previousLastMs = b.lastMs;
    }
    // The last stretch has no break after it, so it is written here.
    close();
    return svg;
}

} // namespace

std::string svgChart(const recording::HistorySeries& series, const std::vector<Gap>& gaps, const ChartSpec& spec)
{
    const auto buckets = series.columns(spec.fromMs, spec.toMs, kColumns);
    const ChartScale scale = scaleFor(buckets, spec);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 900 240\" width=\"900\" height=\"240\" "
                      "role=\"img\" aria-label=\"" + htmlEscaped(spec.title) + "\">\n";
    svg += "<text x=\"" + fixed(kLeft, 0) + "\" y=\"18\" font-size=\"14\" font-weight=\"bold\">" +
           htmlEscaped(spec.title) + "</text>\n";
    svg += chartFrame(scale, gaps, spec);
    svg += chartSeries(scale, buckets, gaps, spec);
    svg += "</svg>\n";
    return svg;
}

} // namespace meter::session
