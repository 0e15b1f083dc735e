#pragma once

#include "core/config/app_config.h"
#include "core/providers/providers.h"

namespace kestrine {

// The configuration of this build, kept for the run.
inline const Provider<AppConfig> appConfigProvider([](Ref&) { return AppConfig::fromEnvironment(); });

} // namespace kestrine
