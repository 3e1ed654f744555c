/*
 * Keeps each COM number's mapping and line timing as text in the SettingsStore and turns it back
 * into values the link can use. A bad number is treated differently in each direction: timing()
 * replaces an out-of-range stored value with the default, while setTiming() first pulls it to the
 * nearest limit through bounded(). setMapping() checks the text, stores it and then hands the
 * resolver what the store reads back.
 */
#include "settings/port_settings.h"

#include <algorithm>

#include "link/port_resolver.h"
#include "settings/settings_store.h"

namespace meter::settings {

namespace {

using std::chrono::milliseconds;
using operation::BusTiming;

QString mappingKey(int n)
{
    return QStringLiteral("ports/COM%1").arg(n);
}

QString timingKey(int n, const char* name)
{
    return QStringLiteral("line/COM%1/%2").arg(n).arg(QLatin1String(name));
}

milliseconds clamp(milliseconds value, milliseconds low)
{
    // std::clamp needs low to be no greater than kLongestWait; otherwise its behaviour is
    // undefined.
    return std::clamp(value, low, BusTiming::kLongestWait);
}

/// The stored whole number of milliseconds, if it is one and within [low, longest].
milliseconds storedMs(const SettingsStore& store, const QString& key, milliseconds low, milliseconds fallback)
{
    // A missing key reads as empty text, which is no number, so it takes the fallback too.
    bool ok = false;
    const qlonglong ms = store.readSetting(key).trimmed().toLongLong(&ok);
    if (!ok || ms < low.count() || ms > BusTiming::kLongestWait.count())
        return fallback;
    return milliseconds(ms);
}

} // namespace

QString PortSettings::mapping(int n) const
{
    return m_store.readSetting(mappingKey(n)).trimmed();
}

link::LinkAddress::Refusal PortSettings::setMapping(int n, const QString& text, link::PortResolver& resolver,
                                                    const link::SystemRoots& roots)
{
    const QString mapped = text.trimmed();
    if (!mapped.isEmpty()) {
        if (const auto refusal = link::LinkAddress::refusal(mapped); refusal != link::LinkAddress::Refusal::None)
            return refusal;
    }
    m_store.storeConfiguredPort(n, mapped, roots);
    // Reads the mapping back instead of passing `mapped`, since the store may have put a stable
    // name in place of a device path; a write still waiting for the lock is read back as well.
    resolver.setConfiguredPort(n, mapping(n));
    return link::LinkAddress::Refusal::None;
}

BusTiming PortSettings::timing(int n) const
{
    const BusTiming defaults;
    BusTiming t;
    t.requestGap = storedMs(m_store, timingKey(n, kPauseKey), milliseconds(0), defaults.requestGap);
    t.openDelay = storedMs(m_store, timingKey(n, kOpenDelayKey), milliseconds(0), defaults.openDelay);
    t.replyTimeout =
        storedMs(m_store, timingKey(n, kReplyTimeoutKey), BusTiming::kShortestReplyTimeout, defaults.replyTimeout);
    return t;
}

void PortSettings::setTiming(int n, const BusTiming& timing)
{
    const BusTiming t = bounded(timing);
    m_store.writeSetting(timingKey(n, kPauseKey), QString::number(t.requestGap.count()));
    m_store.writeSetting(timingKey(n, kOpenDelayKey), QString::number(t.openDelay.count()));
    m_store.writeSetting(timingKey(n, kReplyTimeoutKey), QString::number(t.replyTimeout.count()));
}

BusTiming PortSettings::bounded(BusTiming timing)
{
    timing.requestGap = clamp(timing.requestGap, milliseconds(0));
    timing.openDelay = clamp(timing.openDelay, milliseconds(0));
    timing.replyTimeout = clamp(timing.replyTimeout, BusTiming::kShortestReplyTimeout);
    return timing;
}

} // namespace meter::settings
