/*
 * Loads the named library at construction and keeps the outcome for loaded(), so a failure warns
 * here instead of throwing.
 */
#include "platform/shared_library.h"

namespace kestrine::platform {

Q_LOGGING_CATEGORY(lcSharedLibrary, "kestrine.platform.library", QtWarningMsg)

SharedLibrary::SharedLibrary(const QString& name, int majorVersion)
    : _library(name, majorVersion)
{
    _loaded = _library.load();
    if (!_loaded) {
        qCWarning(lcSharedLibrary).noquote() << "cannot load" << name << ":" << _library.errorString();
    }
}

} // namespace kestrine::platform
