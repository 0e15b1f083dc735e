#pragma once

#include <memory>

namespace kestrine::platform {

class PluginRegistrar;
class Connectivity;
class SecureStorage;
class FileSelector;
class TextToSpeech;
class GallerySaver;
class Geolocation;
class ShareSheet;
class UrlLauncher;
class FileExplorer;
class SystemProxy;

// The platform plug-ins this run got from the runner. Screens and services do not read this
// directly: they read the providers in core/platform/platform_providers.h, which tests override.
struct PlatformServices {
    std::shared_ptr<Connectivity> connectivity;
    std::shared_ptr<SecureStorage> secureStorage;
    std::shared_ptr<FileSelector> fileSelector;
    std::shared_ptr<TextToSpeech> textToSpeech;
    std::shared_ptr<GallerySaver> gallerySaver;
    std::shared_ptr<Geolocation> geolocation;
    std::shared_ptr<ShareSheet> shareSheet;
    std::shared_ptr<UrlLauncher> urlLauncher;
    // Not plug-ins of the runner: the library answers these itself.
    std::shared_ptr<FileExplorer> fileExplorer;
    std::shared_ptr<SystemProxy> systemProxy;

    static PlatformServices fromRegistrar(const PluginRegistrar* registrar);
};

} // namespace kestrine::platform
