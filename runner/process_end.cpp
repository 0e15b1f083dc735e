#include "process_end.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace kestrine::runner {

void endProcessWhenApplicationGoes(QCoreApplication& application, const int& exitCode)
{
    // Connected before Qt's own handlers of the same signal (its host-lookup threads are joined by
    // one of them), so this one runs first.
    QObject::connect(&application, &QObject::destroyed, [&exitCode]() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        _exit(exitCode);
    });
}

} // namespace kestrine::runner
