/*
 * Brings the application library into the process in two steps: load() opens it and resolves the
 * entry point, and run() calls that entry point. run() without a successful load() returns false
 * and sets no error text.
 */
#include "engine_loader.h"

namespace kestrine::runner {

EngineLoader::EngineLoader(QString libraryPath)
    : _library(std::move(libraryPath))
{
}

bool EngineLoader::load()
{
    if (!_library.load()) {
        _error = _library.errorString();
        return false;
    }
    _entry = reinterpret_cast<KestrineEngineEntry>(_library.resolve(KESTRINE_ENGINE_ENTRY_SYMBOL));
    if (!_entry) {
        _error = _library.errorString();
        return false;
    }
    return true;
}

bool EngineLoader::run(
    const std::vector<std::string>& arguments, platform::PluginRegistrar* registrar, QWidget* hostView)
{
    if (!_entry) {
        return false;
    }
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        // These pointers borrow from `arguments`, and the array itself is local, so both are good
        // only for the duration of the entry call.
        argv.push_back(argument.c_str());
    }
    const KestrineEngineStartup startup { int(argv.size()), argv.data(), registrar, hostView };
    if (_entry(&startup) != 0) {
        _error = QStringLiteral("the application library refused to start");
        return false;
    }
    return true;
}

} // namespace kestrine::runner
