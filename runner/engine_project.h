#pragma once

#include <QString>

#include <string>
#include <vector>

namespace kestrine::runner {

// What the engine is started from: the data folder with the application library, and the
// arguments for the library's entry point.
struct EngineProject {
    // A relative folder lies beside the program.
    QString dataFolder = QStringLiteral("data");
    QString libraryName = QStringLiteral("libapp.so");
    // UTF-8, without the program path.
    std::vector<std::string> entryArguments;

    QString libraryPath() const;
};

} // namespace kestrine::runner
