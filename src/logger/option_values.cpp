/*
 * Turns option text into typed values and answers std::nullopt or false when the text does not
 * fit. Most number, list and host parsing is done by the cli helpers, to which these functions add
 * their own rules.
 */
#include "logger/option_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "cli/argument_cursor.h"
#include "cli/host_port.h"
#include "cli/interval_limit.h"

namespace meter::logger {

std::optional<std::chrono::milliseconds> intervalFromText(const std::string& text)
{
    const std::optional<double> s = cli::numberInRange(text, 0.0, cli::kMaxIntervalSeconds);
    if (!s)
        return std::nullopt;
    // Rounded to the nearest millisecond: "0.25" gives 250, while "0.0004" gives 0.
    return std::chrono::milliseconds(std::llround(*s * 1000.0));
}

std::optional<std::vector<int>> meterListFromText(const std::string& text)
{
    // A meter twice would be read twice a round.
    std::optional<std::vector<int>> addresses = cli::addressList(text);
    if (!addresses)
        return std::nullopt;
    // Looks for each address among those before it; in "1,2,1" the third finds the first, and the
    // list is refused.
    for (auto it = addresses->begin(); it != addresses->end(); ++it)
        if (std::find(addresses->begin(), it, *it) != it)
            return std::nullopt;
    return addresses;
}

std::optional<registers::TextLanguage> languageCode(std::string code)
{
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    if (code == "zh")
        return registers::TextLanguage::Chinese;
    if (code == "en")
        return registers::TextLanguage::English;
    return std::nullopt;
}

// Host and port are written only on success. A bare number is tried first, so "8080" is a port,
// not a host name.
bool parseListenAddress(const std::string& text, std::string& host, int& port)
{
    if (const std::optional<int> bare = cli::numberInRange(text, 1, 65535)) {
        host = "127.0.0.1";
        port = *bare;
        return true;
    }
    if (!text.empty() && text.front() == ':') {
        const std::optional<int> p = cli::numberInRange(text.substr(1), 1, 65535);
        if (!p)
            return false;
        host = "127.0.0.1";
        port = *p;
        return true;
    }
    const cli::HostPort given = cli::splitHostPort(text);
    if (!given.ok() || !given.port)
        return false;
    host = given.host;
    port = *given.port;
    return true;
}

bool isInfluxUrl(const std::string& text)
{
    std::string rest;
    if (text.rfind("http://", 0) == 0)
        rest = text.substr(7);
    else if (text.rfind("https://", 0) == 0)
        rest = text.substr(8);
    else
        return false;
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.find_first_of("/?#@ ") != std::string::npos)
        return false;
    return cli::splitHostPort(rest).ok();
}

} // namespace meter::logger
