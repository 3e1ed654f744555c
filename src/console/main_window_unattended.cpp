// The window started from the command line: the same controls the operator
// uses, set in the order the operator would set them, so that what is stored
// and what the poller reads cannot differ from a run started by hand.

#include "console/main_window.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "console/channel_panel_view.h"
#include "console/connection_controller.h"
#include "widgets/auto_refresh_check_box.h"
#include "widgets/combo_index.h"
#include "widgets/port_combo_box.h"

namespace meter::console {

void MainWindow::startUnattended(const UnattendedStart& start)
{
    if (start.comPort)
        widgets::setComboIndex(*m_comPort, *start.comPort - 1);
    if (start.meters) {
        for (int channel = 1; channel <= registers::ChannelPanels::kChannels; ++channel) {
            const bool ticked = std::find(start.meters->begin(), start.meters->end(), channel) != start.meters->end();
            m_panelViews[static_cast<std::size_t>(channel - 1)]->checkBox()->setChecked(ticked);
        }
    }
    if (start.intervalSeconds)
        m_interval->setText(*start.intervalSeconds);
    if (start.connect && !m_link.isOpen())
        m_connection->onConnectClicked();
    if (start.intervalSeconds && m_link.isOpen()) {
        m_autoRefresh->setChecked(true);
        m_poller->applyAutoRefresh();
    }
}

} // namespace meter::console
