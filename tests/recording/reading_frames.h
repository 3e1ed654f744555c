#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>
#include <utility>

#include <string>

#include "../registers/reply_pieces.h"
#include "protocol/reply_frame.h"

using FrameBytes = std::array<std::uint8_t, 75>;
using RegisterWords = RegisterValues;

inline RegisterWords wordsWith(std::initializer_list<std::pair<int, std::uint16_t>> values)
{
    return registersWith(values);
}

/// The fields of a line with no quotes in it, its line end taken off first.
inline std::vector<std::string> fieldsOf(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

inline FrameBytes frameOf(int address, const RegisterWords& words)
{
    const auto bytes = meter::protocol::buildReadReply(address, words);
    FrameBytes frame{};
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = bytes[i];
    return frame;
}

/// A meter at work: 12.345 V, -1.234 A, +23.5 and -23.5 degrees, 50.0 Ah,
/// 567 Wh, 87.65 %.
inline RegisterWords liveWords(int address)
{
    return wordsWith({{0, static_cast<std::uint16_t>(address)}, {2, 0x0313}, {3, 12345}, {4, 1234}, {5, 235},
                      {6, 4096 + 235}, {7, 500}, {8, 567}, {11, 8765}});
}

#include <random>

#include "recording/reading_from_frame.h"

/// Readings as files hold them: decoded from random replies, the steady clock
/// equal to the wall clock.
inline std::vector<meter::recording::Reading> randomReadings(std::size_t n, unsigned seed, std::int64_t startMs = 1797923703120)
{
    std::mt19937 gen(seed);
    std::vector<meter::recording::Reading> out;
    for (std::size_t i = 0; i < n; ++i) {
        RegisterWords words{};
        for (auto& w : words)
            w = static_cast<std::uint16_t>(gen());
        if (i % 2 == 0)
            words[2] = static_cast<std::uint16_t>(gen() % 2 == 0 ? 0x0303 : 0x0213);
        const std::int64_t ms = startMs + static_cast<std::int64_t>(i) * 87;
        out.push_back(meter::recording::readingFromFrame(frameOf(static_cast<int>(1 + i % 3), words), ms, ms));
    }
    return out;
}
