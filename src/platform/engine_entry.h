#pragma once

// The one symbol the runner looks up in libapp.so.

#include "platform/library_export.h"

class QWidget;

namespace kestrine::platform {
class PluginRegistrar;
}

extern "C" {

struct KestrineEngineStartup {
    int argc; // arguments without the program path
    const char* const* argv; // UTF-8
    kestrine::platform::PluginRegistrar* registrar; // the runner's plug-ins
    QWidget* hostView; // the view the application draws into
};

// Starts the application inside `hostView`; returns 0 when it started.
typedef int (*KestrineEngineEntry)(const KestrineEngineStartup* startup);

KESTRINE_EXPORT int kestrine_engine_main(const KestrineEngineStartup* startup);
}

#define KESTRINE_ENGINE_ENTRY_SYMBOL "kestrine_engine_main"
