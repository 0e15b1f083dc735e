#pragma once

#include "platform/engine_entry.h"

#include <QLibrary>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace kestrine::runner {

// Loads the application library and calls its entry point.
class EngineLoader final {
public:
    explicit EngineLoader(QString libraryPath);

    // False when the library or its entry point cannot be found.
    bool load();
    // False when the library refused to start.
    bool run(const std::vector<std::string>& arguments, platform::PluginRegistrar* registrar, QWidget* hostView);
    QString errorString() const { return _error; }

private:
    QLibrary _library;
    KestrineEngineEntry _entry = nullptr;
    QString _error;
};

} // namespace kestrine::runner
