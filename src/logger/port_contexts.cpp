/*
 * Builds one context per port in the order given, so that index i belongs to ports[i]; a lone port
 * keeps an empty slug.
 */
#include "logger/port_contexts.h"

#include <algorithm>

namespace meter::logger {

std::vector<PortContext> lineContexts(const std::vector<LoggerPort>& ports, const std::string& prefix)
{
    std::vector<PortContext> contexts;
    std::vector<std::string> slugs;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::string slug;
        if (ports.size() > 1) {
            slug = LoggerTopics::portSlug(ports[i].port);
            const std::string base = slug;
            // The number goes behind base, not behind the last try: three equal slugs "a" become
            // a, a_2 and a_3.
            for (int n = 2; std::find(slugs.begin(), slugs.end(), slug) != slugs.end(); ++n)
                slug = base + '_' + std::to_string(n);
            slugs.push_back(slug);
        }
        contexts.push_back({i, ports[i].port, LoggerTopics(prefix, slug)});
    }
    return contexts;
}

} // namespace meter::logger
