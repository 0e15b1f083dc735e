/*
 * Turns the runner's registrar into a set of shared service pointers, looking up each plug-in by
 * its registered name; two services are made here without it.
 */
#include "platform/platform_services.h"

#include "platform/connectivity.h"
#include "platform/file_selector.h"
#include "platform/gallery_saver.h"
#include "platform/geolocation.h"
#include "platform/plugin_names.h"
#include "platform/plugin_registrar.h"
#include "platform/qt_file_explorer.h"
#include "platform/secure_storage.h"
#include "platform/share_sheet.h"
#include "platform/text_to_speech.h"
#include "platform/unanswered_system_proxy.h"
#include "platform/url_launcher.h"

namespace kestrine::platform {

PlatformServices PlatformServices::fromRegistrar(const PluginRegistrar* registrar)
{
    PlatformServices services;
    // Set before the registrar check, so these two exist even when the registrar is null; the
    // other pointers then stay null.
    services.fileExplorer = std::make_shared<QtFileExplorer>();
    services.systemProxy = std::make_shared<UnansweredSystemProxy>();
    if (!registrar) {
        return services;
    }
    // The lookup casts back from a void pointer with no type check, so the runner must have
    // registered a pointer of exactly this interface type under the name. A name nobody registered
    // gives null.
    services.connectivity = registrar->plugin<Connectivity>(kConnectivityPlugin);
    services.fileSelector = registrar->plugin<FileSelector>(kFileSelectorPlugin);
    services.secureStorage = registrar->plugin<SecureStorage>(kSecureStoragePlugin);
    services.textToSpeech = registrar->plugin<TextToSpeech>(kTextToSpeechPlugin);
    services.gallerySaver = registrar->plugin<GallerySaver>(kGallerySaverPlugin);
    services.geolocation = registrar->plugin<Geolocation>(kGeolocationPlugin);
    services.shareSheet = registrar->plugin<ShareSheet>(kShareSheetPlugin);
    services.urlLauncher = registrar->plugin<UrlLauncher>(kUrlLauncherPlugin);
    return services;
}

} // namespace kestrine::platform
