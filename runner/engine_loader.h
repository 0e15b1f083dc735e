#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

class QWidget;

namespace kestrine::platform {
class PluginRegistrar;
}

namespace kestrine::runner {

// Loads libapp.so from the data folder beside the program and calls its entry point.
class EngineLoader final {
public:
    explicit EngineLoader(QString libraryPath);
    static QString defaultLibraryPath();

    // False (with errorString()) when the library or its entry point cannot be found, or it refused to start.
    bool start(const QStringList& arguments, platform::PluginRegistrar* registrar, QWidget* hostView);
    QString errorString() const { return _error; }

private:
    QLibrary _library;
    QString _error;
};

} // namespace kestrine::runner
