#pragma once

class QComboBox;

namespace meter::widgets {

/// The index a drop-down list of `count` items ends up with when asked for
/// `k`: past the end selects the last item, -1 or less selects nothing.
int comboIndexFor(int k, int count);

void setComboIndex(QComboBox& combo, int k);

} // namespace meter::widgets
