/*
 * Tests a topic prefix one rule at a time and returns the first fault found, so a prefix with
 * several reports just one. The UTF-8 test decodes each sequence to its code point, because the
 * lead and continuation bits alone do not show overlong forms or surrogates.
 */
#include "logger/topic_check.h"

namespace meter::logger {

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Indexed by sequence length: the bytes C0 AF decode to 0x2F, below the 0x80 that two
        // bytes must reach, so they are refused as overlong.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::optional<TopicFault> topicPrefixFault(std::string_view prefix)
{
    if (prefix.empty())
        return TopicFault::Empty;
    if (prefix.size() > kMaxTopicBytes - kMaxTopicSuffix)
        return TopicFault::TooLong;
    // U+0000 is well-formed UTF-8, so isValidUtf8 would let it pass.
    if (prefix.find('\0') != std::string_view::npos)
        return TopicFault::NulCharacter;
    if (!isValidUtf8(prefix))
        return TopicFault::NotUtf8;
    if (prefix.find_first_of("+#") != std::string_view::npos)
        return TopicFault::Wildcard;
    if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string_view::npos)
        return TopicFault::EmptyLevel;
    return std::nullopt;
}

} // namespace meter::logger
