/*
 * Splits a text into transport, host and port, or takes it as a device path. parse() and refusal()
 * share read(), so they agree on what is valid: one returns the address, the other the reason.
 */
#include "link/link_address.h"

#include "cli/host_port.h"

namespace meter::link {

namespace {

LinkAddress::Refusal refusalOf(cli::HostPort::Fault fault)
{
    using Fault = cli::HostPort::Fault;
    using Refusal = LinkAddress::Refusal;
    switch (fault) {
    case Fault::None: return Refusal::None;
    case Fault::NoHost: return Refusal::NoHost;
    case Fault::BadHost: return Refusal::BadHost;
    case Fault::BadPort: return Refusal::BadPort;
    }
    return Refusal::BadHost;
}

} // namespace

std::optional<LinkAddress> LinkAddress::parse(const QString& text)
{
    LinkAddress address;
    // On a refusal the address may be half filled, so it is dropped.
    if (read(text, address) != Refusal::None)
        return std::nullopt;
    return address;
}

LinkAddress::Refusal LinkAddress::refusal(const QString& text)
{
    LinkAddress address;
    return read(text, address);
}

LinkAddress::Refusal LinkAddress::read(const QString& text, LinkAddress& address)
{
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd < 0) {
        if (text.isEmpty())
            return Refusal::Empty;
        // Not checked any further: whether the device exists shows only on opening.
        address.device = text;
        return Refusal::None;
    }
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme == QLatin1String("rtu+tcp"))
        address.transport = Transport::RtuOverTcp;
    else if (scheme == QLatin1String("tcp"))
        address.transport = Transport::ModbusTcp;
    else
        return Refusal::UnknownScheme;

    QString rest = text.mid(schemeEnd + 3);
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const cli::HostPort hostPort = cli::splitHostPort(rest.toStdString());
    if (!hostPort.ok())
        return refusalOf(hostPort.fault);
    address.host = QString::fromStdString(hostPort.host);
    // A missing port is not a fault of the split; whether it is allowed depends on the transport.
    if (!hostPort.port) {
        // Raw RTU over TCP has no usual port; each serial server picks its own.
        if (address.transport == Transport::RtuOverTcp)
            return Refusal::NoPort;
        address.port = kModbusTcpPort;
    } else {
        address.port = static_cast<quint16>(*hostPort.port);
    }
    return Refusal::None;
}

} // namespace meter::link
