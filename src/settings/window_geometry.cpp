/*
 * Turns window geometry bytes into base64 text and back, since the store keeps plain strings.
 */
#include "settings/window_geometry.h"

namespace meter::settings {

QByteArray readWindowGeometry(const SettingsStore& store, const char* key)
{
    // Strict decoding: a stray character voids the whole text instead of being skipped and
    // yielding altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(store.readSetting(QString::fromLatin1(key)).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

bool writeWindowGeometry(SettingsStore& store, const char* key, const QByteArray& geometry)
{
    return store.writeSetting(QString::fromLatin1(key), QString::fromLatin1(geometry.toBase64()));
}

} // namespace meter::settings
