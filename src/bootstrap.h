#pragma once

#include <QStringList>

class QWidget;

namespace kestrine {

namespace platform {
class PluginRegistrar;
}

struct EngineContext {
    QStringList arguments;
    platform::PluginRegistrar* registrar = nullptr;
    QWidget* hostView = nullptr;
};

// The arguments the engine was started with, kept for whoever needs to know them.
const QStringList& engineArguments();

// Sets up the application inside the host view.
void bootstrap(const EngineContext& context);

} // namespace kestrine
