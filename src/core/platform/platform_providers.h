#pragma once

// The platform plug-ins as providers, so screens and services reach them through the container and
// tests can hand in fakes.

#include "core/providers/providers.h"
#include "core/storage/storage_providers.h"
#include "platform/camera.h"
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

// The plug-ins the runner registered for this run. Start-up hands in the registrar's; without it
// only the library's own services are there (the file explorer and an unanswered proxy query).
inline const Provider<platform::PlatformServices> platformServicesProvider(
    [](Ref&) { return platform::PlatformServices::fromRegistrar(nullptr); });

// The platform's secure credential store (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::SecureStorage>> secureStorageProvider(
    [](Ref& ref) { return ref.watch(platformServicesProvider).secureStorage; });

// The machine's network connectivity (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::Connectivity>> connectivityProvider(
    [](Ref& ref) { return ref.watch(platformServicesProvider).connectivity; });

// The platform's speech engine (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::TextToSpeech>> textToSpeechProvider(
    [](Ref& ref) { return ref.watch(platformServicesProvider).textToSpeech; });

// Saving images to the system's picture gallery (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::GallerySaver>> gallerySaverProvider(
    [](Ref& ref) { return ref.watch(platformServicesProvider).gallerySaver; });

// Location permission and the current position (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::Geolocation>> geolocationProvider(
    [](Ref& ref) { return ref.watch(platformServicesProvider).geolocation; });

// The system share sheet (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::ShareSheet>> shareSheetProvider(
    [](Ref& ref) { return ref.watch(platformServicesProvider).shareSheet; });

// Opening addresses in the default browser (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::UrlLauncher>> urlLauncherProvider(
    [](Ref& ref) { return ref.watch(platformServicesProvider).urlLauncher; });

// The system's file explorer (null when the platform has none).
inline const Provider<std::shared_ptr<platform::FileExplorer>> fileExplorerProvider(
    [](Ref& ref) { return ref.watch(platformServicesProvider).fileExplorer; });

// The device camera. No runner plug-in provides one on this platform: the camera answers with no
// photo at once, and pickers fall back to the gallery.
inline const Provider<std::shared_ptr<platform::Camera>> cameraProvider(
    [](Ref&) -> std::shared_ptr<platform::Camera> { return std::make_shared<platform::UnavailableCamera>(); });

} // namespace kestrine
