#pragma once

// The platform plug-ins as providers, so screens and services reach them through the container and
// tests can hand in fakes.

#include "core/providers/providers.h"
#include "platform/connectivity.h"
#include "platform/file_explorer.h"
#include "platform/platform_services.h"
#include "platform/secure_storage.h"

#include <memory>

namespace kestrine {

// The platform's secure credential store (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::SecureStorage>> secureStorageProvider(
    [](Ref&) { return platform::PlatformServices::current().secureStorage; });

// The machine's network connectivity (null when the runner registered none).
inline const Provider<std::shared_ptr<platform::Connectivity>> connectivityProvider(
    [](Ref&) { return platform::PlatformServices::current().connectivity; });

// The system's file explorer (null when the platform has none).
inline const Provider<std::shared_ptr<platform::FileExplorer>> fileExplorerProvider(
    [](Ref&) { return platform::PlatformServices::current().fileExplorer; });

} // namespace kestrine
