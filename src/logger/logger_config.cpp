#include "logger/logger_config.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <utility>

#include <toml++/toml.h>

#include "recording/small_file.h"

namespace meter::logger {

namespace {

/// Far more than any configuration of a few lines; what is bigger is no such file.
constexpr std::size_t kLongestConfig = 1024 * 1024;

/// Keys nested deeper than any configuration needs. toml++ frees nested
/// tables by recursion, so a header such as [a.a.a.…] tens of thousands
/// deep overflowed the stack; no line of ours has more than a few dots.
constexpr int kMostDotsOnALine = 256;

/// The first line (from 1) with more than kMostDotsOnALine dots outside
/// strings and comments, or 0. Strings are followed across lines, so a
/// multi-line string's dots do not count either.
std::size_t lineNestedTooDeep(std::string_view text)
{
    std::size_t line = 1;
    int dots = 0;
    char quote = 0; // the quote of the string the scan is in, 0 outside
    bool comment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            dots = 0;
            comment = false;
        } else if (comment) {
        } else if (quote) {
            if (c == '\\' && quote == '"')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            comment = true;
        } else if (c == '.' && ++dots > kMostDotsOnALine) {
            return line;
        }
    }
    return 0;
}

/// A TOML value as the text an option takes: "1,2,3" for an array of numbers.
bool asArgument(const toml::node& node, std::string& text)
{
    if (const auto* s = node.as_string()) {
        text = s->get();
        return true;
    }
    if (const auto* i = node.as_integer()) {
        text = std::to_string(i->get());
        return true;
    }
    if (const auto* f = node.as_floating_point()) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << f->get();
        text = out.str();
        return true;
    }
    if (const auto* a = node.as_array()) {
        text.clear();
        for (const toml::node& element : *a) {
            std::string part;
            if (!element.is_integer() || !asArgument(element, part))
                return false;
            text += (text.empty() ? "" : ",") + part;
        }
        return true;
    }
    return false;
}

std::string where(const toml::node& node)
{
    const toml::source_region& s = node.source();
    return "line " + std::to_string(s.begin.line);
}

} // namespace

namespace {

/// `node` as the arguments of option `name`: a true flag alone, a false one
/// not at all, any other value after it; false (with `error` said) for a
/// value of the wrong kind.
bool appendArgument(const toml::node& node, const std::string& name, std::string_view key,
                    std::vector<std::string>& args, std::string& error)
{
    if (const auto* flag = node.as_boolean()) {
        if (flag->get())
            args.push_back(name);
        return true;
    }
    std::string value;
    if (!asArgument(node, value)) {
        error = where(node) + ": " + std::string(key) + " has a value of the wrong kind";
        return false;
    }
    args.push_back(name);
    args.push_back(value);
    return true;
}

/// [outputs]: options for every line, as on the command line.
bool readOutputs(const toml::node_view<const toml::node>& outputs, LoggerConfig& config)
{
    const toml::table* table = outputs.as_table();
    if (!table) {
        config.error = where(*outputs.node()) + ": [outputs] is no table";
        return false;
    }
    for (const auto& [key, node] : *table) {
        std::string name = "--" + std::string(key.str());
        std::replace(name.begin(), name.end(), '_', '-');
        if (name == "--port" || name == "--meters" || name == "--address" || name == "--interval" ||
            name == "--config") {
            config.error = where(node) + ": " + std::string(key.str()) + " belongs in a [[port]]";
            return false;
        }
        if (!appendArgument(node, name, key.str(), config.outputArgs, config.error))
            return false;
    }
    return true;
}

/// One [[port]]: a line and its meters, read as its own command line.
bool readPort(const toml::node& entry, LoggerConfig& config)
{
    const toml::table* table = entry.as_table();
    if (!table) {
        config.error = where(entry) + ": port is no table";
        return false;
    }
    std::vector<std::string> args;
    for (const auto& [key, node] : *table) {
        if (key != "port" && key != "meters" && key != "address" && key != "interval" && key != "csv" &&
            key != "listen") {
            config.error = where(node) + ": unknown key " + std::string(key.str()) + " in [[port]]";
            return false;
        }
        if (!appendArgument(node, "--" + std::string(key.str()), key.str(), args, config.error))
            return false;
    }
    const LoggerCommandLine line = parseLoggerCommandLine(args);
    if (!line.ok()) {
        config.error = where(entry);
        config.optionError = line.error;
        return false;
    }
    const LoggerPort port{line.options.port, line.options.addresses, line.options.interval,
                          line.options.outputFile, line.options.listen, line.options.timing};
    if (std::any_of(config.ports.begin(), config.ports.end(),
                    [&](const LoggerPort& p) { return p.port == port.port; })) {
        config.error = where(entry) + ": the port " + port.port + " comes twice";
        return false;
    }
    config.ports.push_back(port);
    return true;
}

} // namespace

LoggerConfig readLoggerConfig(const std::string& path)
{
    LoggerConfig config;
    const recording::SmallFile file = recording::readSmallFile(path, kLongestConfig);
    if (file.problem) {
        config.error = recording::englishText(file.problem);
        return config;
    }
    if (file.tooLarge) {
        config.error = "is larger than 1 MiB: no configuration file";
        return config;
    }
    if (const std::size_t line = lineNestedTooDeep(file.text); line != 0) {
        config.error = "line " + std::to_string(line) + ": keys nested too deep";
        return config;
    }
    toml::table root;
    try {
        root = toml::parse(file.text, path);
    } catch (const toml::parse_error& e) {
        config.error = "line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        return config;
    }
    for (const auto& [key, node] : root) {
        if (key != "outputs" && key != "port") {
            config.error = where(node) + ": unknown section [" + std::string(key.str()) + "]";
            return config;
        }
    }
    if (const auto outputs = std::as_const(root)["outputs"]; outputs && !readOutputs(outputs, config))
        return config;
    const toml::array* ports = root["port"].as_array();
    if (!ports || ports->empty()) {
        config.error = "no [[port]] table";
        return config;
    }
    for (const toml::node& entry : *ports)
        if (!readPort(entry, config))
            return config;
    return config;
}

LoggerCommandLine applyLoggerConfig(const std::vector<std::string>& args, const LoggerConfig& config)
{
    // The lines are the file's: a line on the command line as well would be
    // one the operator thinks is polled and is not.
    for (const std::string& a : args) {
        for (const char* option : {"--port", "--meters", "--address", "--interval", "--listen"}) {
            if (a == option || a.rfind(std::string(option) + '=', 0) == 0) {
                LoggerCommandLine refused;
                refused.error = {OptionError::Kind::PortWithConfig, option, {}};
                return refused;
            }
        }
    }
    std::vector<std::string> all = config.outputArgs;
    all.insert(all.end(), args.begin(), args.end());
    // A session, its report and the alarms follow one line's meters; a file of several lines has no one line to follow.
    for (const std::string& a : all) {
        for (const char* option : {"--session", "--replay", "--alarm", "--alarm-command"}) {
            if (a == option || a.rfind(std::string(option) + '=', 0) == 0) {
                LoggerCommandLine refused;
                refused.error = {OptionError::Kind::SessionWithConfig, option, {}};
                return refused;
            }
        }
    }

    LoggerCommandLine result = parseLoggerCommandLine(all);
    result.options.extraPorts = config.ports;
    return result;
}

} // namespace meter::logger
