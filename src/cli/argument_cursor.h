#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace meter::cli {

/// Walks a program's arguments the way its options are written: `--name
/// value` or `--name=value`, switches alone.
class ArgumentCursor {
public:
    /// `args` without the program name; it must outlive the cursor.
    explicit ArgumentCursor(const std::vector<std::string>& args) : m_args(args) {}

    /// Moves to the next option; false when there is none.
    bool next()
    {
        if (m_next >= m_args.size())
            return false;
        m_name = m_args[m_next++];
        m_inlineValue.reset();
        if (const std::size_t eq = m_name.find('='); m_name.rfind("--", 0) == 0 && eq != std::string::npos) {
            m_inlineValue = m_name.substr(eq + 1);
            m_name.resize(eq);
        }
        return true;
    }

    /// The option's name, without any "=value".
    const std::string& name() const { return m_name; }
    /// What followed '=' in the option itself, if anything did.
    const std::optional<std::string>& inlineValue() const { return m_inlineValue; }
    /// The option's value: after '=', else the next argument (taken); nothing
    /// when the arguments end first.
    std::optional<std::string> value()
    {
        if (m_inlineValue)
            return m_inlineValue;
        if (m_next < m_args.size())
            return m_args[m_next++];
        return std::nullopt;
    }

    /// The arguments not walked yet (after "--", say), which the cursor then
    /// counts as walked.
    std::vector<std::string> takeRest()
    {
        std::vector<std::string> rest(m_args.begin() + static_cast<std::ptrdiff_t>(m_next), m_args.end());
        m_next = m_args.size();
        return rest;
    }

private:
    const std::vector<std::string>& m_args;
    std::size_t m_next = 0;
    std::string m_name;
    std::optional<std::string> m_inlineValue;
};

/// The whole of `text` as a number from `low` to `high`; nothing for anything else.
template<typename Number>
std::optional<Number> numberInRange(const std::string& text, Number low, Number high)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !(value >= low && value <= high))
        return std::nullopt;
    return value;
}

/// One meter's slave address, 1 to 247 (0 is the broadcast, 248 up reserved).
inline std::optional<int> meterAddress(const std::string& text)
{
    return numberInRange(text, 1, 247);
}

/// "1,2,3": slave addresses 1 to 247 separated by commas, in their order;
/// nothing when any of them is not one.
inline std::optional<std::vector<int>> addressList(const std::string& text)
{
    std::vector<int> addresses;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::optional<int> address = meterAddress(text.substr(from, comma - from));
        if (!address)
            return std::nullopt;
        addresses.push_back(*address);
        if (comma == std::string::npos)
            return addresses;
        from = comma + 1;
    }
}

} // namespace meter::cli
