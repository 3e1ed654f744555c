#pragma once

#include <QString>

namespace meter::logger {

/// "meter-log: TEXT" as a line of standard error, written at once.
void say(const QString& text);

} // namespace meter::logger
