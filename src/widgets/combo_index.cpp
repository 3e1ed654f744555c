/*
 * Clamps a requested index to the list before selecting it: of 5 items, 9 gives 4 and -3 gives -1.
 */
#include "widgets/combo_index.h"

#include <QComboBox>

namespace meter::widgets {

int comboIndexFor(int k, int count)
{
    if (k < 0 || count <= 0)
        return -1;
    return k > count - 1 ? count - 1 : k;
}

void setComboIndex(QComboBox& combo, int k)
{
    combo.setCurrentIndex(comboIndexFor(k, combo.count()));
}

} // namespace meter::widgets
