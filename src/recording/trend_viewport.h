#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace meter::recording {

/// Which stretch of time the trend chart shows: a span ending at the newest
/// reading while it follows, or wherever the operator dragged or zoomed it
/// while it is paused. Times are wall-clock milliseconds (UTC).
class TrendViewport {
public:
    enum class Span { OneMinute, TenMinutes, OneHour, OneDay, All };
    static constexpr std::array<Span, 5> kSpans{Span::OneMinute, Span::TenMinutes, Span::OneHour, Span::OneDay,
                                                Span::All};

    struct Range {
        std::int64_t from = 0;
        std::int64_t to = 0;
        bool operator==(const Range&) const = default;
    };

    /// Milliseconds of a span; none for All.
    static std::optional<std::int64_t> spanMs(Span span);
    /// The name a span is stored under ("1min", ..., "all").
    static std::string_view spanKey(Span span);
    static std::optional<Span> spanFromKey(std::string_view key);

    Span span() const { return m_span; }
    /// Keeps the right edge where it is (the newest reading while following).
    /// Leaves a custom range: the view is the chosen span again.
    void setSpan(Span span);

    /// The view is where the operator dragged or zoomed it, not any span.
    bool custom() const { return m_custom; }

    bool follows() const { return m_follow; }
    /// Following again jumps to the newest reading.
    void setFollow(bool follow);

    /// The readings now cover [oldest, newest]; a following view moves along.
    void setDataExtent(std::int64_t oldest, std::int64_t newest);
    /// The operator dragged or zoomed: the view stays there and stops following,
    /// so that new readings do not pull it away from what is being looked at.
    void setUserRange(Range range);

    Range range() const { return m_range; }

private:
    void moveToNewest();
    Range spanEndingAt(std::int64_t to) const;

    Span m_span = Span::TenMinutes;
    bool m_follow = true;
    bool m_custom = false;
    bool m_hasData = false;
    std::int64_t m_oldest = 0;
    std::int64_t m_newest = 0;
    Range m_range{0, *spanMs(Span::TenMinutes)};
};

} // namespace meter::recording
