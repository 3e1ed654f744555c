#pragma once

#include <QString>

#include "link/link_address.h"
#include "link/link_setup.h"
#include "operation/bus_timing.h"

namespace meter::link { class PortResolver; }

namespace meter::settings {

class SettingsStore;

/// What the settings file says about one COM number: the device or URL it
/// is mapped to (group `ports`, `COM1=rtu+tcp://10.0.0.7:4001`) and its
/// line timing (group `line`, `COM1\pauseMs`, `COM1\openDelayMs`,
/// `COM1\replyTimeoutMs`). A value that is missing, no number or out of
/// range reads as the default, so a hand-edited file never gives a line
/// that cannot work.
class PortSettings {
public:
    static constexpr const char* kPauseKey = "pauseMs";
    static constexpr const char* kOpenDelayKey = "openDelayMs";
    static constexpr const char* kReplyTimeoutKey = "replyTimeoutMs";

    explicit PortSettings(SettingsStore& store) : m_store(store) {}

    /// The stored mapping of COM n; empty when there is none.
    QString mapping(int n) const;
    /// Stores `text` (trimmed) as the mapping of COM n, a device by its
    /// /dev/serial/by-id/ name where it has one (under `roots`), and hands
    /// it to the resolver; an empty text removes the mapping. Refuses,
    /// storing nothing, what the link could not open; returns why.
    link::LinkAddress::Refusal setMapping(int n, const QString& text, link::PortResolver& resolver,
                                          const link::SystemRoots& roots = {});

    operation::BusTiming timing(int n) const;
    /// Stores the timing of COM n, each value brought into its range first.
    void setTiming(int n, const operation::BusTiming& timing);
    /// `timing` with each value brought into the range the link can use.
    static operation::BusTiming bounded(operation::BusTiming timing);

private:
    SettingsStore& m_store;
};

} // namespace meter::settings
