#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <thread>
#include <utility>

namespace kestrine::runner {

namespace {

constexpr char kWithoutWebFonts[] = R"(<?xml version="1.0"?>
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>*.woff</glob>
      <glob>*.woff2</glob>
    </rejectfont>
  </selectfont>
</fontconfig>)";

// Joined at exit too, should the program end before the library ever ran.
struct Loader {
    std::thread thread;
    ~Loader()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

std::thread& loader()
{
    static Loader instance;
    return instance.thread;
}

void load()
{
    FcConfig* config = FcInitLoadConfig();
    if (!config) {
        return; // Qt loads the default configuration itself when it first needs it.
    }
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kWithoutWebFonts), FcFalse);
    if (FcConfigBuildFonts(config)) {
        FcConfigSetCurrent(config);
    }
    FcConfigDestroy(config); // the current configuration keeps its own reference
}

} // namespace

void FontConfiguration::loadInBackground()
{
    static bool started = false;
    if (!std::exchange(started, true)) {
        loader() = std::thread(load);
    }
}

void FontConfiguration::waitUntilLoaded()
{
    if (loader().joinable()) {
        loader().join();
    }
}

} // namespace kestrine::runner
