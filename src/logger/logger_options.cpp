#include "logger/logger_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "cli/argument_cursor.h"

namespace meter::logger {

namespace {

constexpr int kMaxAddress = 247;
/// A day between rounds is already more than any logger needs.
constexpr double kMaxIntervalSeconds = 86400.0;
/// A reply at 9600 baud takes 78 ms; a time-out shorter than that cuts every one.
constexpr long kShortestReplyTimeoutMs = 100;
constexpr long kLongestLineWaitMs = 60'000;
constexpr std::size_t kMaxQueue = 10'000'000;

/// An address list in which no meter comes twice: it would be read twice a round.
std::optional<std::vector<int>> toAddressList(const std::string& text)
{
    std::optional<std::vector<int>> addresses = cli::addressList(text);
    if (!addresses)
        return std::nullopt;
    for (auto it = addresses->begin(); it != addresses->end(); ++it)
        if (std::find(addresses->begin(), it, *it) != it)
            return std::nullopt;
    return addresses;
}

/// "HOST", "HOST:PORT", "[v6]" or "[v6]:PORT".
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

/// A topic prefix becomes part of every topic; wildcards and empty levels
/// would make the topics unusable.
bool validTopicPrefix(const std::string& prefix)
{
    if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos)
        return false;
    return prefix.find_first_of("+#") == std::string::npos && prefix.find('\0') == std::string::npos;
}

/// "zh" or "en" in any case, as the console takes them.
std::optional<registers::TextLanguage> languageCode(std::string code)
{
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    if (code == "zh")
        return registers::TextLanguage::Chinese;
    if (code == "en")
        return registers::TextLanguage::English;
    return std::nullopt;
}

} // namespace

LoggerCommandLine parseLoggerCommandLine(const std::vector<std::string>& args)
{
    LoggerCommandLine result;
    LoggerOptions& o = result.options;
    OptionError& error = result.error;
    bool addressGiven = false;
    bool metersGiven = false;
    bool mqttOnly = false; // an option that means nothing without --mqtt
    std::string mqttOnlyName;
    meter::session::SessionConfig session;
    bool rolesGiven = false;
    std::string sessionOnlyName; // an option that means nothing without a session

    const auto fail = [&](OptionError::Kind kind, const std::string& option, const std::string& value = {}) {
        if (error.kind == OptionError::Kind::None)
            error = {kind, option, value};
    };

    cli::ArgumentCursor cursor(args);
    while (result.ok() && cursor.next()) {
        const std::string& name = cursor.name();
        const auto value = [&]() -> std::optional<std::string> {
            std::optional<std::string> v = cursor.value();
            if (!v)
                fail(OptionError::Kind::MissingValue, name);
            return v;
        };
        const auto flag = [&](bool& into) {
            if (cursor.inlineValue())
                fail(OptionError::Kind::UnexpectedValue, name, *cursor.inlineValue());
            else
                into = true;
        };
        const auto text = [&](std::string& into) {
            if (const std::optional<std::string> v = value()) {
                if (v->empty())
                    fail(OptionError::Kind::BadValue, name, *v);
                into = *v;
            }
        };
        const auto needsMqtt = [&] {
            if (!mqttOnly) {
                mqttOnly = true;
                mqttOnlyName = name;
            }
        };

        if (name == "-h" || name == "--help") {
            flag(o.help);
        } else if (name == "--port") {
            text(o.port);
        } else if (name == "--address") {
            if (const std::optional<std::string> v = value()) {
                const std::optional<int> a = cli::numberInRange(*v, 1, kMaxAddress);
                if (!a)
                    fail(OptionError::Kind::BadValue, name, *v);
                else
                    o.addresses = {*a};
                addressGiven = true;
            }
        } else if (name == "--meters") {
            if (const std::optional<std::string> v = value()) {
                const std::optional<std::vector<int>> list = toAddressList(*v);
                if (!list)
                    fail(OptionError::Kind::BadValue, name, *v);
                else
                    o.addresses = *list;
                metersGiven = true;
            }
        } else if (name == "--interval") {
            if (const std::optional<std::string> v = value()) {
                const std::optional<double> s = cli::numberInRange(*v, 0.0, kMaxIntervalSeconds);
                if (!s)
                    fail(OptionError::Kind::BadValue, name, *v);
                else
                    o.interval = std::chrono::milliseconds(std::llround(*s * 1000.0));
            }
        } else if (name == "--csv") {
            text(o.outputFile);
        } else if (name == "--format") {
            if (const std::optional<std::string> v = value()) {
                if (*v == "csv")
                    o.format = LoggerOptions::Format::Csv;
                else if (*v == "jsonl")
                    o.format = LoggerOptions::Format::JsonLines;
                else
                    fail(OptionError::Kind::BadValue, name, *v);
            }
        } else if (name == "--once") {
            flag(o.once);
        } else if (name == "--listen") {
            flag(o.listen);
        } else if (name == "--mqtt") {
            if (const std::optional<std::string> v = value()) {
                if (!splitHostPort(*v, o.mqttHost, o.mqttPort))
                    fail(OptionError::Kind::BadValue, name, *v);
            }
        } else if (name == "--topic") {
            needsMqtt();
            if (const std::optional<std::string> v = value()) {
                if (!validTopicPrefix(*v))
                    fail(OptionError::Kind::BadValue, name, *v);
                o.topicPrefix = *v;
            }
        } else if (name == "--ha-discovery") {
            needsMqtt();
            flag(o.haDiscovery);
        } else if (name == "--mqtt-user") {
            needsMqtt();
            text(o.mqttUser);
        } else if (name == "--mqtt-password-file") {
            needsMqtt();
            text(o.mqttPasswordFile);
        } else if (name == "--mqtt-cafile") {
            needsMqtt();
            text(o.mqttCaFile);
        } else if (name == "--reply-timeout" || name == "--request-gap" || name == "--open-delay") {
            if (const std::optional<std::string> v = value()) {
                const long lowest = name == "--reply-timeout" ? kShortestReplyTimeoutMs : 0;
                const std::optional<long> ms = cli::numberInRange<long>(*v, lowest, kLongestLineWaitMs);
                if (!ms)
                    fail(OptionError::Kind::BadValue, name, *v);
                else if (name == "--reply-timeout")
                    o.timing.replyTimeout = std::chrono::milliseconds(*ms);
                else if (name == "--request-gap")
                    o.timing.requestGap = std::chrono::milliseconds(*ms);
                else
                    o.timing.openDelay = std::chrono::milliseconds(*ms);
            }
        } else if (name == "--mqtt-queue") {
            needsMqtt();
            if (const std::optional<std::string> v = value()) {
                const std::optional<std::size_t> n = cli::numberInRange<std::size_t>(*v, 1, kMaxQueue);
                if (!n)
                    fail(OptionError::Kind::BadValue, name, *v);
                else
                    o.mqttQueue = *n;
            }
        } else if (name == "--lang") {
            if (const std::optional<std::string> v = value()) {
                if (const std::optional<registers::TextLanguage> language = languageCode(*v))
                    o.language = *language;
                else
                    fail(OptionError::Kind::BadLanguage, name, *v);
            }
        } else if (name == "--session") {
            if (const std::optional<std::string> v = value()) {
                if (v->empty())
                    fail(OptionError::Kind::BadValue, name, *v);
                session.name = *v;
                o.session = session;
            }
        } else if (name == "--note" || name == "--roles" || name == "--stop") {
            if (sessionOnlyName.empty())
                sessionOnlyName = name;
            if (const std::optional<std::string> v = value()) {
                if (name == "--note")
                    session.note = *v;
                else if (name == "--roles" && !meter::session::parseRoles(*v, session.roles))
                    fail(OptionError::Kind::BadValue, name, *v);
                else if (name == "--stop" && meter::session::parseStopCondition(*v, session.stop))
                    fail(OptionError::Kind::BadValue, name, *v);
                rolesGiven = rolesGiven || name == "--roles";
            }
        } else if (name == "--replay") {
            text(o.replayFile);
        } else if (name == "--alarm") {
            if (const std::optional<std::string> v = value()) {
                const meter::session::AlarmSpecParse alarm = meter::session::parseAlarmSpec(*v);
                const bool taken = std::any_of(o.alarms.begin(), o.alarms.end(),
                                               [&](const auto& a) { return alarm.spec && a.name == alarm.spec->name; });
                if (!alarm.spec || taken)
                    fail(OptionError::Kind::BadValue, name, *v);
                else
                    o.alarms.push_back(*alarm.spec);
            }
        } else if (name == "--alarm-command") {
            text(o.alarmCommand);
        } else if (name == "--mqtt-password" || name == "--password") {
            // Never echo the value: it may be the password itself.
            fail(OptionError::Kind::PasswordOnCommandLine, name);
        } else {
            fail(OptionError::Kind::UnknownOption, name);
        }
    }

    // The rest is not understood, but a language asked for in it still counts.
    while (!result.ok() && cursor.next()) {
        if (cursor.name() != "--lang")
            continue;
        if (const std::optional<std::string> v = cursor.value())
            o.language = languageCode(*v).value_or(o.language);
    }
    if (!result.ok() || o.help)
        return result;
    const auto rolesPolled = [&] {
        const std::vector<int> meters = session.roles.meters();
        return std::all_of(meters.begin(), meters.end(), [&](int a) {
            return std::find(o.addresses.begin(), o.addresses.end(), a) != o.addresses.end();
        });
    };
    // The session's options after all of them were read, in whatever order.
    if (o.session || !o.replayFile.empty()) {
        if (!rolesGiven)
            session.roles.battery = o.replayFile.empty() ? o.addresses.front() : 1;
        if (!o.session)
            session.name = o.replayFile;
        else
            session.name = o.session->name;
        o.session = session;
    }
    if (addressGiven && metersGiven)
        fail(OptionError::Kind::AddressAndMeters, "--meters");
    else if (!sessionOnlyName.empty() && !o.session)
        fail(OptionError::Kind::OptionNeedsSession, sessionOnlyName);
    else if (!o.replayFile.empty())
        return result; // a replay reads a file, not a port
    else if (o.session && (o.outputFile.empty() || o.format != LoggerOptions::Format::Csv))
        fail(OptionError::Kind::SessionNeedsCsv, "--session");
    else if (o.session && rolesGiven && !rolesPolled())
        fail(OptionError::Kind::RoleNotPolled, "--roles");
    else if (o.port.empty())
        fail(OptionError::Kind::MissingPort, "--port");
    else if (mqttOnly && o.mqttHost.empty())
        fail(OptionError::Kind::OptionNeedsMqtt, mqttOnlyName);
    return result;
}

} // namespace meter::logger
