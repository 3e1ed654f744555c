/*
 * Divides a fixed width among messages in two passes over one ranking: needed widths first, then
 * whatever is left to lengthen texts.
 */
#include "console/status_priority.h"

#include <algorithm>
#include <numeric>

namespace meter::console {

bool StatusPriority::before(const Message& a, const Message& b)
{
    if (a.rank != b.rank)
        return a.rank > b.rank;
    return a.order > b.order;
}

std::vector<int> StatusPriority::share(const std::vector<Message>& messages, int room, int spacing)
{
    std::vector<std::size_t> ranked(messages.size());
    std::iota(ranked.begin(), ranked.end(), std::size_t{0});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&messages](std::size_t a, std::size_t b) { return before(messages[a], messages[b]); });
    std::vector<int> widths(messages.size(), 0);
    int left = room;
    bool first = true;
    for (std::size_t at : ranked) {
        const Message& message = messages[at];
        if (message.width <= 0)
            continue;
        const int need = message.essential > 0 ? std::min(message.essential, message.width) : message.width;
        const int available = std::max(first ? left : left - spacing, 0);
        // Skipped before `left` is touched, so neither the room nor the spacing is lost to the
        // messages after it.
        if (!first && available < need && available < kMinimumShown)
            continue;
        widths[at] = std::min(need, available);
        left = available - widths[at];
        first = false;
    }
    // With room 200 and spacing 8, a first message of width 150, essential 100, gets 100; a second
    // of width 50 gets 50, leaving 42. The first then grows to 142.
    for (std::size_t at : ranked) {
        if (widths[at] == 0)
            continue;
        const int more = std::min(messages[at].width - widths[at], left);
        widths[at] += more;
        left -= more;
    }
    return widths;
}

} // namespace meter::console
