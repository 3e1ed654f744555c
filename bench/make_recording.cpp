// Writes a recording of N rows as the console would have made it: three
// meters read in turn, 87 ms apart, values that wander. For the benches that
// open large files; the file is not kept in the repository.
//   make_recording FILE ROWS [forward|reverse]
// "reverse" writes the rows newest first, the worst case for the reader's
// time ordering.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recording/csv_format.h"
#include "recording/reading.h"

using namespace meter::recording;

namespace {

Reading readingAt(std::int64_t i)
{
    Reading r;
    r.unixMs = 1797923703120 + i * 87;
    r.steadyMs = r.unixMs;
    r.address = 1 + static_cast<int>(i % 3);
    const double wave = std::sin(static_cast<double>(i) / 5000.0);
    r.voltage = {std::round((12.0 + wave) * 1000.0) / 1000.0, 3};
    r.current = {std::round((1.5 + 0.5 * wave) * 1000.0) / 1000.0, 3};
    r.power = {std::round(r.voltage.value * r.current.value * 1000.0) / 1000.0, 3};
    r.charge = {50.0, 1};
    r.energy = {567.0, 0};
    r.temperature1 = {23.5, 1};
    r.temperature2 = {24.5, 1};
    r.percent = {87.65, 2};
    for (std::size_t d = 0; d < r.registers.size(); ++d)
        r.registers[d] = static_cast<std::uint16_t>((static_cast<std::size_t>(i) + d) & 0xFFFF);
    return r;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_recording FILE ROWS [forward|reverse]\n");
        return 2;
    }
    const long long rows = std::atoll(argv[2]);
    const bool reverse = argc > 3 && std::string(argv[3]) == "reverse";
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    const std::string header = csvHeader();
    std::fwrite(header.data(), 1, header.size(), out);
    for (long long n = 0; n < rows; ++n) {
        const std::string row = csvRow(readingAt(reverse ? rows - 1 - n : n));
        std::fwrite(row.data(), 1, row.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
