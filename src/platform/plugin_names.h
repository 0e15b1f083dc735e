#pragma once

#include <QString>

namespace kestrine::platform {

// Registration names of the runner's platform plug-ins, in the order the runner registers them.
inline const QString kConnectivityPlugin = QStringLiteral("connectivity");
inline const QString kFileSelectorPlugin = QStringLiteral("file_selector");
inline const QString kSecureStoragePlugin = QStringLiteral("secure_storage");
inline const QString kTextToSpeechPlugin = QStringLiteral("text_to_speech");
inline const QString kGallerySaverPlugin = QStringLiteral("gallery_saver");
inline const QString kGeolocationPlugin = QStringLiteral("geolocation");
inline const QString kShareSheetPlugin = QStringLiteral("share_sheet");
inline const QString kUrlLauncherPlugin = QStringLiteral("url_launcher");

} // namespace kestrine::platform
