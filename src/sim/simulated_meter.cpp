#include "sim/simulated_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace meter::sim {

namespace {

struct Profile {
    double voltage;     // V
    double current;     // A, magnitude
    bool negative;      // current drawn the other way (charging)
    std::uint16_t temperature, secondTemperature; // tenths of a degree
    double charge;      // Ah
    double energy;      // Wh
    std::uint16_t cycles;
    std::uint16_t zeroing; // register 0x0019: above 100 a positive offset
};

// Input, output and load side of one power path: close to each other, never equal.
constexpr Profile kProfiles[] = {
    {12.000, 1.200, false, 235, 238, 50.0, 120, 17, 103},
    {11.950, 1.180, false, 236, 240, 48.5, 96, 12, 100},
    {11.900, 1.150, true, 234, 237, 51.2, 88, 9, 97},
};

constexpr double kVoltageNoise = 0.005; // V either way
constexpr double kCurrentNoise = 0.003; // A either way
constexpr double kSecondsPerHour = 3600.0;

std::uint16_t toRegister(double value)
{
    return static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

double scale(int decimals)
{
    return std::pow(10.0, decimals);
}

} // namespace

SimulatedMeter::SimulatedMeter(int address, int profile)
    : m_noise(static_cast<std::mt19937::result_type>(address * 7919 + profile))
{
    const Profile& p = kProfiles[((profile % 3) + 3) % 3];
    m_registers = {
        static_cast<std::uint16_t>(address),
        0,                                   // 0x01 settings screen step
        static_cast<std::uint16_t>(p.negative ? 0x0313 : 0x0303), // 3 decimals each, sign
        0, 0,                                // 0x03, 0x04 written below
        p.temperature, p.secondTemperature,  // 0x05, 0x06
        0, 0,                                // 0x07, 0x08 written below
        1000,                                // 0x09 nominal capacity 100.0 Ah
        146,                                 // 0x0A full-charge reset above 14.6 V
        0,                                   // 0x0B percent, written below
        150, 100,                            // 0x0C, 0x0D voltage limits 15.0 / 10.0 V
        100, 0,                              // 0x0E, 0x0F current limits 10.0 / 0.0 A
        800, 50,                             // 0x10, 0x11 temperature limits 80.0 / 5.0
        800, 50,                             // 0x12, 0x13 second temperature limits
        10,                                  // 0x14 seconds out of range allowed
        125,                                 // 0x15 backlight countdown, 2 min 5 s
        50,                                  // 0x16 backlight on above 0.50 A
        30512,                               // 0x17 voltage calibration ADC
        500,                                 // 0x18 75 mV shunt for 50.0 A
        p.zeroing,                           // 0x19 forced current zeroing
        150,                                 // 0x1A line loss 1.50 mV per A
        kModbusMode,                         // 0x1B
        0,                                   // 0x1C voltage / temperature limit status
        0x0001,                              // 0x1D current limit status / relay on
        12,                                  // 0x1E second voltage, 0 decimals
        150, 100,                            // 0x1F, 0x20 second voltage limits
        30488,                               // 0x21 second voltage calibration ADC
        p.cycles,                            // 0x22
    };
    m_nominalVoltage = m_voltage = p.voltage;
    m_nominalCurrent = m_current = p.current;
    m_chargeAh = p.charge;
    m_energyWh = p.energy;
    writeLiveRegisters();
}

void SimulatedMeter::setRegister(int index, std::uint16_t value)
{
    if (index < 0 || index >= kRegisters)
        return;
    m_registers[static_cast<std::size_t>(index)] = value;
    switch (index) {
    case kVoltageRegister:
        m_nominalVoltage = m_voltage = value / scale(voltageDecimals());
        break;
    case kCurrentRegister:
        m_nominalCurrent = m_current = value / scale(currentDecimals());
        break;
    case kChargeRegister:
        m_chargeAh = value / 10.0;
        break;
    case kEnergyRegister:
        m_energyWh = value;
        break;
    default:
        break;
    }
}

void SimulatedMeter::tick(double seconds)
{
    std::uniform_real_distribution<double> voltageNoise(-kVoltageNoise, kVoltageNoise);
    std::uniform_real_distribution<double> currentNoise(-kCurrentNoise, kCurrentNoise);
    if (!m_scripted) {
        m_voltage = std::max(0.0, m_nominalVoltage + voltageNoise(m_noise));
        m_current = std::max(0.0, m_nominalCurrent + currentNoise(m_noise));
    }

    const double signedCurrent = currentNegative() ? -m_current : m_current;
    const double capacityAh = m_registers[kCapacityRegister] / 10.0;
    // Discharge (positive current) empties the battery, charging fills it.
    m_chargeAh = std::clamp(m_chargeAh - signedCurrent * seconds / kSecondsPerHour, 0.0, capacityAh);
    m_energyWh += std::fabs(m_voltage * signedCurrent) * seconds / kSecondsPerHour;
    writeLiveRegisters();
}

void SimulatedMeter::step()
{
    constexpr unsigned kSteps = 16;
    const int offset = static_cast<int>(m_step++ % kSteps) - static_cast<int>(kSteps / 2);
    m_voltage = std::max(0.0, m_nominalVoltage + offset / scale(voltageDecimals()));
    m_current = std::max(0.0, m_nominalCurrent + offset / scale(currentDecimals()));
    writeLiveRegisters();
}

void SimulatedMeter::follow(double volts, double amps)
{
    m_scripted = true;
    m_nominalVoltage = m_voltage = std::max(0.0, volts);
    m_nominalCurrent = m_current = std::fabs(amps);
    writeLiveRegisters();
}

void SimulatedMeter::writeLiveRegisters()
{
    m_registers[kVoltageRegister] = toRegister(m_voltage * scale(voltageDecimals()));
    m_registers[kCurrentRegister] = toRegister(m_current * scale(currentDecimals()));
    m_registers[kChargeRegister] = toRegister(m_chargeAh * 10.0);
    m_registers[kEnergyRegister] = toRegister(m_energyWh);
    const double capacityAh = m_registers[kCapacityRegister] / 10.0;
    m_registers[kPercentRegister] =
        capacityAh > 0 ? toRegister(std::min(m_chargeAh / capacityAh, 1.0) * 10000.0) : 0;
}

void SimulatedMeter::toggleOutputMode()
{
    m_registers[kOutputModeRegister] = inTextMode() ? kModbusMode : kTextMode;
}

int SimulatedMeter::voltageDecimals() const
{
    return (m_registers[kDecimalsRegister] >> 8) & 0x0F;
}

int SimulatedMeter::currentDecimals() const
{
    const int low = m_registers[kDecimalsRegister] & 0xFF;
    return low >= 16 ? low - 16 : low;
}

bool SimulatedMeter::currentNegative() const
{
    return (m_registers[kDecimalsRegister] & 0xFF) >= 16;
}

double SimulatedMeter::voltage() const
{
    return m_registers[kVoltageRegister] / scale(voltageDecimals());
}

double SimulatedMeter::current() const
{
    const double magnitude = m_registers[kCurrentRegister] / scale(currentDecimals());
    return currentNegative() ? -magnitude : magnitude;
}

double SimulatedMeter::temperature() const
{
    // A set 4096 flag marks a temperature below zero.
    const int raw = m_registers[kTemperatureRegister];
    return raw > 4095 ? -(raw - 4096) / 10.0 : raw / 10.0;
}

std::string SimulatedMeter::textLine() const
{
    char line[96];
    std::snprintf(line, sizeof line, "V=%.*fV I=%.*fA T=%.1fC\r\n", std::min(voltageDecimals(), 6), voltage(),
                  std::min(currentDecimals(), 6), current(), temperature());
    return line;
}

} // namespace meter::sim
