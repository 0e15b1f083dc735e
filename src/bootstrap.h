#pragma once

#include "core/providers/provider_container.h"

#include <QStringList>

#include <vector>

class QWidget;

namespace kestrine {

namespace platform {
class PluginRegistrar;
}

struct EngineContext {
    QStringList arguments;
    platform::PluginRegistrar* registrar = nullptr;
    QWidget* hostView = nullptr;
    // Replacements for the run's providers; empty for the application itself (tools and tests use
    // them, for example to start as a given learner).
    std::vector<ProviderOverride> overrides;
};

// The arguments the engine was started with, kept for whoever needs to know them.
const QStringList& engineArguments();

// Sets up the application inside the host view: the theme, the system proxy query, then the root
// view inside one provider container.
void bootstrap(const EngineContext& context);

} // namespace kestrine
