// The main window's form: the controls at their places and the status bar.

#include "console/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "console/channel_panel_view.h"
#include "console/connection_controller.h"
#include "console/form_places.h"
#include "console/line_watcher.h"
#include "console/operator_choices.h"
#include "console/period_timer.h"
#include "console/recording_control.h"
#include "console/recording_session.h"
#include "console/register_table_view.h"
#include "console/table_edit_events.h"
#include "operation/register_editor.h"
#include "registers/register_decoder.h"
#include "registers/text_conversions.h"
#include "traffic/trace_file.h"
#include "traffic_view/traffic_feed.h"
#include "traffic_view/traffic_window.h"
#include "trend/trend_window.h"
#include "widgets/auto_refresh_check_box.h"
#include "widgets/combo_index.h"
#include "widgets/frame_counts_label.h"
#include "widgets/link_indicator.h"
#include "widgets/message_label.h"
#include "widgets/port_combo_box.h"
#include "widgets/settings_status_label.h"
#include "widgets/status_line_label.h"

namespace meter::console {

namespace {

// The device list offers the bus addresses 1 to 50, one row each.
constexpr int kDeviceIds = 50;
// A row of the port box counted from 0, not a COM number.
constexpr int kDesignTimeComIndex = 5;

// The texts come from retranslateUi.
QLabel* makeLabel(const form::Place& place, QWidget* parent)
{
    // The parent owns the label, so the window keeps a plain pointer and does not delete it.
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(place.name));
    label->setGeometry(place.rect);
    return label;
}

// Returns the button without a caption; only its object name and its place are set here.
QPushButton* makeButton(const form::Place& place, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromUtf8(place.name));
    button->setGeometry(place.rect);
    // In a dialog, Enter presses an auto-default button, so that role is switched off explicitly.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Has to run before buildPorts and buildListening, which use the port box, the buttons and the
// interval field without a null check. Qt stacks later siblings above earlier ones, so the order
// of creation also decides which control is on top where two overlap.
void MainWindow::buildControls(QWidget* client)
{
    m_comLabel = makeLabel(form::kComLabel, client);

    m_comPort = new widgets::PortComboBox(client);
    m_comPort->setObjectName(QString::fromUtf8(form::kComPort.name));
    m_comPort->setGeometry(form::kComPort.rect);
    m_comPort->setCurrentIndex(kDesignTimeComIndex);

    m_deviceIdLabel = makeLabel(form::kDeviceIdLabel, client);

    m_deviceId = new QComboBox(client);
    m_deviceId->setObjectName(QString::fromUtf8(form::kDeviceId.name));
    m_deviceId->setGeometry(form::kDeviceId.rect);
    // Each address is stored as the row's data as well as its text. Row and address differ by one:
    // row 0 is address 1, row 49 is address 50.
    for (int id = 1; id <= kDeviceIds; ++id)
        m_deviceId->addItem(QString::number(id), id);
    m_deviceId->setCurrentIndex(0);

    m_indicator = new widgets::LinkIndicator(client);
    m_indicator->setGeometry(form::kIndicator.rect);

    m_connectButton = makeButton(form::kConnectButton, client);
    m_connectCaption = QString::fromUtf8(ConnectionController::kConnectCaption);
    m_modeButton = makeButton(form::kModeButton, client);

    m_autoRefresh = new widgets::AutoRefreshCheckBox(QString(), client);
    m_autoRefresh->setObjectName(QString::fromUtf8(form::kAutoRefresh.name));
    m_autoRefresh->setGeometry(form::kAutoRefresh.rect);

    // Sits in the blank of the check box's caption, so it comes after it.
    m_interval = new QLineEdit(QStringLiteral("3"), client);
    m_interval->setObjectName(QString::fromUtf8(form::kInterval.name));
    m_interval->setGeometry(form::kInterval.rect);
    // Turns the field's right edge into the check box's own coordinates and adds 3 pixels, so both
    // geometries must be set first. With a field whose last pixel is at x = 229 and a check box at
    // x = 150, the gap ends at 229 + 3 - 150 = 82.
    m_autoRefresh->setGapEnd(m_interval->geometry().right() + 3 - m_autoRefresh->x());

    m_readButton = makeButton(form::kReadButton, client);

    // Channels count from 1 and both arrays from 0, so channel 1 is entry 0. The listening sink
    // and showAlarms use the same "address - 1" to find a panel.
    for (int channel = 1; channel <= registers::ChannelPanels::kChannels; ++channel) {
        auto* panel = new ChannelPanelView(channel, client);
        panel->setGeometry(form::kPanels[static_cast<std::size_t>(channel - 1)].rect);
        m_panelViews[static_cast<std::size_t>(channel - 1)] = panel;
    }

    m_tableView = new RegisterTableView(client);
    m_tableView->setGeometry(form::kTable.rect);

    m_baudRate = new QComboBox(client);
    m_baudRate->setObjectName(QStringLiteral("波特率"));
    for (int baud : {2400, 4800, 9600, 14400, 19200, 38400, 115200})
        m_baudRate->addItem(QString::number(baud), baud);
    // Row 2 is 9600, after 2400 and 4800; a rate put in front of it in the list would change the
    // default.
    m_baudRate->setCurrentIndex(2);
    // The box has no geometry. An explicitly hidden child also stays hidden when its parent is
    // shown.
    m_baudRate->hide();
}

} // namespace meter::console
