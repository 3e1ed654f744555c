#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/argument_cursor.h"

namespace meter::cli {

/// A host and its port as a user writes them: "HOST", "HOST:PORT", "[v6]"
/// or "[v6]:PORT".
struct HostPort {
    /// What is wrong with the text; None: it is one.
    enum class Fault {
        None,
        NoHost,  ///< nothing before the port, or empty brackets
        BadHost, ///< an unclosed bracket, an IPv6 address without brackets, or '/', '@', '[', ']' or a blank in it
        BadPort, ///< not 1 to 65535, or a ':' with nothing after it
    };

    Fault fault = Fault::None;
    std::string host;        ///< without brackets
    std::optional<int> port; ///< none when the text names none

    bool ok() const { return fault == Fault::None; }
};

/// The one reading of a host and port, for the links' addresses and
/// meter-log's servers alike.
inline HostPort splitHostPort(std::string_view text)
{
    HostPort result;
    const auto fail = [&result](HostPort::Fault fault) {
        result = {};
        result.fault = fault;
        return result;
    };
    std::string_view host = text;
    std::optional<std::string_view> portText;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return fail(HostPort::Fault::BadHost);
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return fail(HostPort::Fault::BadHost);
            portText = text.substr(close + 2);
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return fail(HostPort::Fault::BadHost); // an IPv6 address needs its brackets
    }
    if (portText && portText->empty())
        return fail(HostPort::Fault::BadPort);
    if (host.empty())
        return fail(HostPort::Fault::NoHost);
    // Nothing that would reach a path, a user or another argument rides along with the host.
    for (const char c : host) {
        if (c == '/' || c == '@' || c == '[' || c == ']' || static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return fail(HostPort::Fault::BadHost);
    }
    if (portText) {
        result.port = numberInRange(std::string(*portText), 1, 65535);
        if (!result.port)
            return fail(HostPort::Fault::BadPort);
    }
    result.host = std::string(host);
    return result;
}

} // namespace meter::cli
