#pragma once

// The platform plug-ins as providers, so screens and services reach them through the container and
// tests can hand in fakes.

#include "core/providers/providers.h"
#include "platform/connectivity.h"
#include "platform/file_explorer.h"
#include "platform/file_selector.h"
#include "platform/gallery_saver.h"
#include "platform/geolocation.h"
#include "platform/platform_services.h"
#include "platform/secure_storage.h"
#include "platform/share_sheet.h"
#include "platform/text_to_speech.h"
#include "platform/url_launcher.h"

#include <memory>

namespace kestrine {

// The platform's secure credential store (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::SecureStorage>> secureStorageProvider(
    [](Ref&) { return platform::PlatformServices::current().secureStorage; });

// The machine's network connectivity (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::Connectivity>> connectivityProvider(
    [](Ref&) { return platform::PlatformServices::current().connectivity; });

// The open and save dialogs for files (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::FileSelector>> fileSelectorProvider(
    [](Ref&) { return platform::PlatformServices::current().fileSelector; });

// The platform's speech engine (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::TextToSpeech>> textToSpeechProvider(
    [](Ref&) { return platform::PlatformServices::current().textToSpeech; });

// Saving images to the system's picture gallery (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::GallerySaver>> gallerySaverProvider(
    [](Ref&) { return platform::PlatformServices::current().gallerySaver; });

// Location permission and the current position (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::Geolocation>> geolocationProvider(
    [](Ref&) { return platform::PlatformServices::current().geolocation; });

// The system share sheet (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::ShareSheet>> shareSheetProvider(
    [](Ref&) { return platform::PlatformServices::current().shareSheet; });

// Opening addresses in the default browser (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::UrlLauncher>> urlLauncherProvider(
    [](Ref&) { return platform::PlatformServices::current().urlLauncher; });

// The system's file explorer (null when the platform has none).
inline const Provider<std::shared_ptr<platform::FileExplorer>> fileExplorerProvider(
    [](Ref&) { return platform::PlatformServices::current().fileExplorer; });

} // namespace kestrine
