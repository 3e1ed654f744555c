#pragma once

#include <array>

#include <QRect>
#include <QSize>

#include "registers/channel_panel.h"

namespace meter::console::form {

// Where the form's controls sit, in pixels of their parent: the client area,
// or for a panel's parts the panel. The window places its controls from here
// and the start-up test checks them against the same table, so a control is
// moved in one place.

/// A control of the form by its object name.
struct Place {
    const char* name;
    QRect rect;
};

inline constexpr QSize kClientSize{698, 541};

inline constexpr Place kComLabel{"标签7", {7, 8, 40, 24}};
inline constexpr Place kComPort{"串口号", {48, 12, 50, 20}};
inline constexpr Place kDeviceIdLabel{"标签2", {102, 10, 48, 24}};
inline constexpr Place kDeviceId{"设备ID", {147, 13, 50, 20}};
inline constexpr Place kIndicator{"外形框1", {205, 12, 20, 20}};
inline constexpr Place kConnectButton{"联机按钮", {233, 7, 80, 31}};
inline constexpr Place kModeButton{"串口模式切换", {320, 7, 96, 31}};
inline constexpr Place kAutoRefresh{"自动读取选择框", {425, 13, 160, 24}};
inline constexpr Place kInterval{"隔几秒", {471, 14, 24, 20}};
inline constexpr Place kReadButton{"读取数据", {589, 7, 96, 31}};
inline constexpr std::array<Place, registers::kChannelCount> kPanels{{
    {"分组框1", {6, 40, 220, 200}},
    {"分组框2", {233, 40, 220, 200}},
    {"分组框3", {465, 40, 220, 200}},
}};
inline constexpr Place kTable{"超级列表框1", {1, 251, 687, 253}};

/// Everything the window places in its client area.
inline constexpr std::array<Place, 14> kClientPlaces{
    kComLabel,  kComPort,  kDeviceIdLabel, kDeviceId, kIndicator, kConnectButton, kModeButton,
    kAutoRefresh, kInterval, kReadButton, kPanels[0], kPanels[1], kPanels[2], kTable,
};

// Inside a channel panel.
/// The channel's check box in the panel's title, channels 1 to 3.
inline constexpr std::array<QRect, registers::kChannelCount> kPanelCheckBoxes{{{11, -2, 96, 24}, {11, -2, 96, 24}, {10, -2, 96, 24}}};
inline constexpr QRect kPanelLabel{12, 24, 75, 173};
inline constexpr int kPanelLinePitch = 24;
/// The field on `line`, 0 (voltage) to 6 (elapsed time).
constexpr QRect panelField(int line)
{
    return {82, 23 + kPanelLinePitch * line, 125, 22};
}

} // namespace meter::console::form
