#pragma once

#include <QFunctionPointer>
#include <QString>

namespace kestrine {

// Parts that few learners need and that bring large libraries of their own (the browser engine,
// the formula engine, the PDF viewer) are module libraries installed beside libapp.so, loaded the
// first time they are needed so that start-up never pays for them.

// The folder of libapp.so itself, where the modules are installed (where the library's code is
// linked into a program instead, the data/ folder beside that program).
QString moduleLibraryFolder();

// Loads the module `fileName` (once per process; it stays loaded) and resolves `symbol` in it;
// null, with a warning, when either is missing. Any thread.
QFunctionPointer resolveModuleFunction(const QString& fileName, const char* symbol);

} // namespace kestrine
