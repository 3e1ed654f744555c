#include "link/link_address.h"

namespace meter::link {

namespace {

std::optional<quint16> portNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int n = text.toInt();
    if (n < 1 || n > 65535)
        return std::nullopt;
    return static_cast<quint16>(n);
}

/// "HOST", "HOST:PORT", "[v6]" or "[v6]:PORT" into its host and port text
/// (empty when none is given); what is wrong when it is none of these.
LinkAddress::Refusal splitHostPort(const QString& rest, QString& host, QString& portText)
{
    using Refusal = LinkAddress::Refusal;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Refusal::BadHost;
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return Refusal::BadHost;
            portText = after.mid(1);
            if (portText.isEmpty())
                return Refusal::BadPort;
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return Refusal::BadPort;
        }
        if (host.contains(QLatin1Char(':')))
            return Refusal::BadHost; // an IPv6 address needs its brackets
    }
    return Refusal::None;
}

} // namespace

std::optional<LinkAddress> LinkAddress::parse(const QString& text)
{
    LinkAddress address;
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
    QString portText;
    if (const Refusal refusal = splitHostPort(rest, address.host, portText); refusal != Refusal::None)
        return refusal;
    if (address.host.isEmpty())
        return Refusal::NoHost;
    // Nothing that would reach a shell or a path rides along with the host.
    if (address.host.contains(QLatin1Char('/')) || address.host.contains(QLatin1Char('@'))
        || address.host.contains(QLatin1Char(' ')))
        return Refusal::BadHost;
    if (portText.isEmpty()) {
        // Raw RTU over TCP has no usual port; each serial server picks its own.
        if (address.transport == Transport::RtuOverTcp)
            return Refusal::NoPort;
        address.port = kModbusTcpPort;
    } else {
        const std::optional<quint16> port = portNumber(portText);
        if (!port)
            return Refusal::BadPort;
        address.port = *port;
    }
    return Refusal::None;
}

} // namespace meter::link
