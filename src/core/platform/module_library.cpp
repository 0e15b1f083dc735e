#include "core/platform/module_library.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

#include <dlfcn.h>

namespace kestrine {

namespace {
Q_LOGGING_CATEGORY(lcModuleLibrary, "kestrine.modules", QtWarningMsg)
} // namespace

QString moduleLibraryFolder()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&moduleLibraryFolder), &info) == 0 || !info.dli_fname) {
        return {};
    }
    const QFileInfo code(QString::fromLocal8Bit(info.dli_fname));
    // The library's code linked into a program (the benchmarks of the optimised build): the modules
    // are in data/ beside it, as beside the program that loads libapp.so.
    if (code.canonicalFilePath() == QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()) {
        return QDir(code.absolutePath()).filePath(QStringLiteral("data"));
    }
    return code.absolutePath();
}

QFunctionPointer resolveModuleFunction(const QString& fileName, const char* symbol)
{
    // Never unloaded: what it made may outlive every caller.
    QLibrary library(QDir(moduleLibraryFolder()).filePath(fileName));
    const QFunctionPointer function = library.resolve(symbol);
    if (!function) {
        qCWarning(lcModuleLibrary).noquote() << fileName << "not loaded:" << library.errorString();
    }
    return function;
}

} // namespace kestrine
