#pragma once

#include <optional>

#include <QString>

namespace meter::link {

/// What a port is mapped to: a serial device (a path), or a meter bus behind
/// an Ethernet gateway, `rtu+tcp://HOST:PORT` (RTU frames on a TCP stream, as
/// serial servers pass them on) or `tcp://HOST[:PORT]` (Modbus TCP, port 502
/// unless given). An IPv6 host is written in brackets: `tcp://[::1]:1502`.
struct LinkAddress {
    enum class Transport { Serial, RtuOverTcp, ModbusTcp };
    /// Why a text is no address; None: it is one.
    enum class Refusal {
        None,
        Empty,
        UnknownScheme,   ///< "xyz://": neither rtu+tcp nor tcp
        NoHost,
        BadHost,         ///< "/", "@" or a space in it, or an IPv6 address without brackets
        NoPort,          ///< rtu+tcp:// has no usual port
        BadPort,         ///< not 1 to 65535, or a ':' with nothing after it
    };

    static constexpr quint16 kModbusTcpPort = 502;

    Transport transport = Transport::Serial;
    QString device; ///< Serial: the path
    QString host;   ///< TCP: without brackets
    quint16 port = 0;

    bool isNetwork() const { return transport != Transport::Serial; }

    /// A URL of one of the two schemes (the scheme in any case), or a device
    /// path for anything without "://"; nothing for a URL that is not one of
    /// ours or lacks its host or port.
    static std::optional<LinkAddress> parse(const QString& text);
    /// What parse() finds wrong with `text`.
    static Refusal refusal(const QString& text);

private:
    static Refusal read(const QString& text, LinkAddress& address);
};

} // namespace meter::link
