/*
 * Maps plug-in names to factory functions and walks that table to register one new instance of
 * each. The table holds no instances: they are made during registration, so registering again
 * creates another set.
 */
#include "plugins/platform_plugins.h"

#include "platform/plugin_names.h"
#include "platform/plugin_registrar.h"
#include "plugins/keychain_secure_storage.h"
#include "plugins/pictures_gallery_saver.h"
#include "plugins/qt_connectivity.h"
#include "plugins/qt_file_selector.h"
#include "plugins/qt_geolocation.h"
#include "plugins/qt_text_to_speech.h"
#include "plugins/qt_url_launcher.h"
#include "plugins/unavailable_share_sheet.h"

namespace kestrine::runner {

namespace {

// The library casts the stored pointer straight to `Interface`, so it must point at that base.
template <class Interface, class Implementation> std::shared_ptr<void> make()
{
    // Converting to `Interface` before the type is erased fixes the stored address; erasing the
    // implementation pointer directly could give a different one when the interface is not its
    // first base. The shared pointer still remembers how to destroy the `Implementation`.
    std::shared_ptr<Interface> plugin = std::make_shared<Implementation>();
    return plugin;
}

} // namespace

const std::vector<PlatformPlugin>& platformPlugins()
{
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference.
    static const std::vector<PlatformPlugin> plugins {
        { platform::kConnectivityPlugin, &make<platform::Connectivity, QtConnectivity> },
        { platform::kFileSelectorPlugin, &make<platform::FileSelector, QtFileSelector> },
        { platform::kSecureStoragePlugin, &make<platform::SecureStorage, KeychainSecureStorage> },
        { platform::kTextToSpeechPlugin, &make<platform::TextToSpeech, QtTextToSpeech> },
        { platform::kGallerySaverPlugin, &make<platform::GallerySaver, PicturesGallerySaver> },
        { platform::kGeolocationPlugin, &make<platform::Geolocation, QtGeolocation> },
        { platform::kShareSheetPlugin, &make<platform::ShareSheet, UnavailableShareSheet> },
        { platform::kUrlLauncherPlugin, &make<platform::UrlLauncher, QtUrlLauncher> },
    };
    return plugins;
}

void registerPlatformPlugins(platform::PluginRegistrar& registry)
{
    for (const PlatformPlugin& plugin : platformPlugins()) {
        registry.registerPlugin(plugin.name, plugin.create());
    }
}

} // namespace kestrine::runner
