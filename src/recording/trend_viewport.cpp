/*
 * Works out the stretch of time to show from the chosen span, the extent of the data and what the
 * operator drags. While the view follows, a new extent or span moves it to the newest reading. A
 * range set by the user ends the following and stays until a span is chosen or following is
 * switched on again.
 */
#include "recording/trend_viewport.h"

#include <algorithm>

namespace meter::recording {

namespace {

/// "All" of a single reading, or of none, still needs some width to draw.
constexpr std::int64_t kMinimumWidthMs = 1000;

// In the order of Span, whose value is the index in spanKey().
constexpr std::array<std::string_view, 5> kSpanKeys{"1min", "10min", "1h", "24h", "all"};

} // namespace

std::optional<std::int64_t> TrendViewport::spanMs(Span span)
{
    switch (span) {
    case Span::OneMinute:
        return 60'000;
    case Span::TenMinutes:
        return 600'000;
    case Span::OneHour:
        return 3'600'000;
    case Span::OneDay:
        return 86'400'000;
    case Span::All:
        break;
    }
    return std::nullopt;
}

std::string_view TrendViewport::spanKey(Span span)
{
    return kSpanKeys[static_cast<std::size_t>(span)];
}

std::optional<TrendViewport::Span> TrendViewport::spanFromKey(std::string_view key)
{
    for (Span span : kSpans) {
        if (spanKey(span) == key)
            return span;
    }
    return std::nullopt;
}

void TrendViewport::setSpan(Span span)
{
    // Set before the range is worked out, because spanEndingAt() reads it. Paused with the right
    // edge at 900000, ten minutes give 300000 to 900000.
    m_span = span;
    m_custom = false;
    if (m_follow)
        moveToNewest();
    else
        m_range = spanEndingAt(m_range.to);
}

void TrendViewport::setFollow(bool follow)
{
    m_follow = follow;
    if (m_follow) {
        // Following shows the chosen span again, ending at the newest reading.
        m_custom = false;
        moveToNewest();
    }
}

void TrendViewport::setDataExtent(std::int64_t oldest, std::int64_t newest)
{
    m_hasData = true;
    m_oldest = std::min(oldest, newest);
    m_newest = newest;
    if (m_follow)
        moveToNewest();
}

void TrendViewport::setUserRange(Range range)
{
    if (range.to < range.from)
        std::swap(range.from, range.to);
    m_follow = false;
    m_custom = true;
    m_range = range;
}

void TrendViewport::moveToNewest()
{
    if (m_hasData)
        m_range = spanEndingAt(m_newest);
}

TrendViewport::Range TrendViewport::spanEndingAt(std::int64_t to) const
{
    if (const auto width = spanMs(m_span))
        return {to - *width, to};
    // All: every reading, however far the view had been dragged.
    if (!m_hasData)
        return {to - kMinimumWidthMs, to};
    const std::int64_t from = m_oldest;
    // `to` plays no part here: a single reading at 5000 gives 5000 to 6000.
    return {from, std::max(m_newest, from + kMinimumWidthMs)};
}

} // namespace meter::recording
