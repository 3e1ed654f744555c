#pragma once

#include <QByteArray>

#include "settings/settings_store.h"

namespace meter::settings {

/// A window's place and size as saved under `key`: the bytes of
/// QWidget::saveGeometry, kept as base64 text in the settings. Empty when
/// none was saved or the text is not base64.
QByteArray readWindowGeometry(const SettingsStore& store, const char* key);
/// Saves `geometry` under `key`; false when the store did not save it now.
bool writeWindowGeometry(SettingsStore& store, const char* key, const QByteArray& geometry);

} // namespace meter::settings
