#pragma once

// A system library the application loads the first time it needs it instead of linking it: what
// is linked is loaded, and its symbols bound, at every start. Destroying this object leaves the
// library loaded, so the functions looked up stay valid for the rest of the run.

#include <QLibrary>
#include <QLoggingCategory>
#include <QString>

#include <optional>

namespace kestrine::platform {

Q_DECLARE_LOGGING_CATEGORY(lcSharedLibrary)

class SharedLibrary final {
public:
    // Loads "lib<name>.so.<majorVersion>"; a failure is logged.
    SharedLibrary(const QString& name, int majorVersion);

    bool loaded() const { return _loaded; }

    // Sets `function` to the library's `symbol`: false, logged, when it has none.
    template <typename Function> bool resolve(const char* symbol, Function& function)
    {
        function = reinterpret_cast<Function>(_library.resolve(symbol));
        if (!function) {
            qCWarning(lcSharedLibrary) << _library.fileName() << "has no" << symbol;
        }
        return function != nullptr;
    }

private:
    QLibrary _library;
    bool _loaded = false;
};

// A table of a library's functions: `resolveAll(library, functions)` looks each one up. Nothing
// when the library or one of its functions is missing.
template <typename Functions, typename ResolveAll>
std::optional<Functions> loadFunctions(const QString& name, int majorVersion, ResolveAll resolveAll)
{
    SharedLibrary library(name, majorVersion);
    Functions functions {};
    if (!library.loaded() || !resolveAll(library, functions)) {
        return std::nullopt;
    }
    return functions;
}

} // namespace kestrine::platform
