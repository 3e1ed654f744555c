#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace meter::sim {

/// One simulated slave: its 35 holding registers and the live values behind
/// them. The meter knows nothing of the line; `MeterBus` frames requests and
/// decides who answers.
///
/// Register 0x0002 rules the scaling, as on the real meter: the low nibble of
/// its high byte is the voltage's decimal places, its low byte the current's
/// (16 or more marks the current negative, decimals = low byte - 16). The live
/// values are kept in volts, amperes, ampere-hours and watt-hours and written
/// into the registers with those decimals on every `tick`.
class SimulatedMeter {
public:
    static constexpr int kRegisters = 35;
    using Registers = std::array<std::uint16_t, kRegisters>;

    static constexpr int kAddressRegister = 0x00;
    static constexpr int kDecimalsRegister = 0x02;
    static constexpr int kVoltageRegister = 0x03;
    static constexpr int kCurrentRegister = 0x04;
    static constexpr int kTemperatureRegister = 0x05;
    static constexpr int kChargeRegister = 0x07;
    static constexpr int kEnergyRegister = 0x08;
    static constexpr int kCapacityRegister = 0x09;
    static constexpr int kPercentRegister = 0x0B;
    static constexpr int kOutputModeRegister = 0x1B;

    static constexpr std::uint16_t kTextMode = 1;
    static constexpr std::uint16_t kModbusMode = 2;

    /// `profile` 0, 1 or 2 picks one of three sets of starting values (input,
    /// output and load side of a power path); profile 2 draws a negative
    /// current. Other values wrap into that range.
    SimulatedMeter(int address, int profile);

    /// Register 0x0000; a request is for this meter when its address byte equals it.
    int address() const { return m_registers[kAddressRegister]; }
    const Registers& registers() const { return m_registers; }

    /// Stores `value`. Writing a live value (voltage, current, charge, energy)
    /// also moves the quantity behind it, so the next `tick` carries on from there.
    void setRegister(int index, std::uint16_t value);

    /// Advances the live values by `seconds`: fresh noise on voltage and
    /// current, charge and energy integrated from current and power.
    void tick(double seconds);

    /// Moves voltage and current one step (a unit of their last decimal, in a
    /// sawtooth around their nominal values), so each reply differs from the one before.
    void step();

    /// Holds voltage and current at these values (the current's sign stays
    /// the meter's own) without noise, from now on; charge and energy still integrate.
    void follow(double volts, double amps);

    std::uint16_t outputMode() const { return m_registers[kOutputModeRegister]; }
    /// Any mode other than text answers Modbus requests.
    bool inTextMode() const { return outputMode() == kTextMode; }
    /// The mode command: text mode becomes Modbus, anything else becomes text.
    void toggleOutputMode();

    /// What a meter in text mode sends once a second, e.g. "V=12.003V I=-1.150A T=23.5C\r\n".
    std::string textLine() const;

    double voltage() const;
    /// Signed: negative when register 0x0002 marks the current negative.
    double current() const;
    double temperature() const;

private:
    int voltageDecimals() const;
    int currentDecimals() const;
    bool currentNegative() const;
    void writeLiveRegisters();

    Registers m_registers{};
    double m_nominalVoltage = 0;
    double m_nominalCurrent = 0; // magnitude; the sign lives in register 0x0002
    double m_voltage = 0;
    double m_current = 0;
    double m_chargeAh = 0;
    double m_energyWh = 0;
    std::mt19937 m_noise;
    unsigned m_step = 0;
    bool m_scripted = false;
};

} // namespace meter::sim
