/*
 * Builds the library's path from the program's own directory, so the working directory plays no
 * part; an absolute data folder is used as given.
 */
#include "engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace kestrine::runner {

QString EngineProject::libraryPath() const
{
    const QDir data(QDir(QCoreApplication::applicationDirPath()).filePath(dataFolder));
    return data.filePath(libraryName);
}

} // namespace kestrine::runner
