/*
 * Writes a scaled value as fixed-decimal text: 1.5 with three decimals gives "1.500".
 */
#include "registers/scaled_value.h"

#include "registers/text_conversions.h"

namespace meter::registers {

std::string formatScaled(const ScaledValue& v)
{
    if (!v.known())
        return {};
    return toFixedText(v.value, v.decimals);
}

} // namespace meter::registers
