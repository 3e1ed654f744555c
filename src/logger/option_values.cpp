#include "logger/option_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "cli/argument_cursor.h"
#include "cli/interval_limit.h"

namespace meter::logger {

bool splitHostPort(const std::string& text, std::string& host, int& port)
{
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return false;
            portText = text.substr(close + 2);
            if (portText.empty())
                return false;
        }
    } else {
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos)
            return false; // a bare IPv6 address needs brackets
        host = text.substr(0, colon);
        if (colon != std::string::npos) {
            portText = text.substr(colon + 1);
            if (portText.empty())
                return false;
        }
    }
    if (host.empty())
        return false;
    if (!portText.empty()) {
        const std::optional<int> n = cli::numberInRange(portText, 1, 65535);
        if (!n)
            return false;
        port = *n;
    }
    return true;
}

std::optional<std::chrono::milliseconds> intervalFromText(const std::string& text)
{
    const std::optional<double> s = cli::numberInRange(text, 0.0, cli::kMaxIntervalSeconds);
    if (!s)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(*s * 1000.0));
}

std::optional<std::vector<int>> meterListFromText(const std::string& text)
{
    // A meter twice would be read twice a round.
    std::optional<std::vector<int>> addresses = cli::addressList(text);
    if (!addresses)
        return std::nullopt;
    for (auto it = addresses->begin(); it != addresses->end(); ++it)
        if (std::find(addresses->begin(), it, *it) != it)
            return std::nullopt;
    return addresses;
}

std::optional<registers::TextLanguage> languageCode(std::string code)
{
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    if (code == "zh")
        return registers::TextLanguage::Chinese;
    if (code == "en")
        return registers::TextLanguage::English;
    return std::nullopt;
}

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
    int p = 0;
    if (!splitHostPort(text, host, p) || p == 0)
        return false;
    port = p;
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
    std::string host;
    int port = 0;
    return splitHostPort(rest, host, port);
}

} // namespace meter::logger
