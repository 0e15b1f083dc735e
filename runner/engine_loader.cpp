#include "engine_loader.h"

#include "platform/engine_entry.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <vector>

namespace kestrine::runner {

EngineLoader::EngineLoader(QString libraryPath) : _library(std::move(libraryPath)) {}

QString EngineLoader::defaultLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/libapp.so"));
}

bool EngineLoader::start(const QStringList& arguments, platform::PluginRegistrar* registrar, QWidget* hostView)
{
    if (!_library.load()) {
        _error = _library.errorString();
        std::fprintf(stderr, "Failed to load the application library: %s\n", qPrintable(_error));
        return false;
    }
    auto entry = reinterpret_cast<KestrineEngineEntry>(_library.resolve(KESTRINE_ENGINE_ENTRY_SYMBOL));
    if (!entry) {
        _error = _library.errorString();
        std::fprintf(stderr, "The application library has no entry point: %s\n", qPrintable(_error));
        return false;
    }
    std::vector<QByteArray> utf8;
    std::vector<const char*> argv;
    for (const QString& argument : arguments) {
        utf8.push_back(argument.toUtf8());
    }
    for (const QByteArray& bytes : utf8) {
        argv.push_back(bytes.constData());
    }
    const KestrineEngineStartup startup{int(argv.size()), argv.data(), registrar, hostView};
    if (entry(&startup) != 0) {
        _error = QStringLiteral("the application refused to start");
        return false;
    }
    return true;
}

} // namespace kestrine::runner
