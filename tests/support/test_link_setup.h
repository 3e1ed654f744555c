#pragma once

#include <QProcessEnvironment>

#include "link/link_setup.h"

/// The link's setup as CTest hands it to this test at start-up: the reader of
/// this run (the *_qt_reader runs pick Qt's) and a lock folder of its own.
inline meter::link::LinkSetup testLinkSetup()
{
    return meter::link::LinkSetup::fromEnvironment(QProcessEnvironment::systemEnvironment());
}
