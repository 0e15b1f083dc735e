#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace kestrine::platform {
class PluginRegistrar;
}

namespace kestrine::runner {

// One platform plug-in: its registration name and how it is made. `create` gives the plug-in as a
// pointer to its interface in src/platform/, which is how the library reads it back.
struct PlatformPlugin {
    QString name;
    std::shared_ptr<void> (*create)();
};

// The eight plug-ins, in the order they are registered.
const std::vector<PlatformPlugin>& platformPlugins();

void registerPlatformPlugins(platform::PluginRegistrar& registry);

} // namespace kestrine::runner
