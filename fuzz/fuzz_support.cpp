// What every fuzz target shares: one offscreen application for the process (with widgets, which the
// markdown target lays its texts out in), made before the first input, and no leak report at exit
// (the toolkit keeps caches for the life of the process).
#include "platform/script_interpreter.h"

#include <QApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kestrine::platform::interpretScriptsOnly();
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    static QApplication application(*argc, *argv);
    return 0;
}

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
