#pragma once

// Qt's script engine runs the formula typesetter (MathJax), the one script the program runs. Left
// to itself it compiles a function to machine code once the function has run a few times, and a
// script interrupted from another thread while it runs that code (the formula worker stops a
// formula past its time limit) can crash the engine: in Qt 6.4 a few hundred interruptions at
// points spread over MathJax's work crashed every run, where the interpreter stopped cleanly at
// every one. MathJax takes about as long in the interpreter (400 formulas: 14 to 20 s either
// way), so the program runs scripts interpreted only.
//
// Qt reads the switch from the environment once per process, at its first engine. Header-only: the
// program calls it first thing, before any thread that could read the environment starts (setenv is
// not safe against a concurrent getenv); tests, tools and benchmarks call it as the program does. A
// value that is set already is left as it is.

#include <cstdlib>

namespace kestrine::platform {

inline void interpretScriptsOnly()
{
    if (std::getenv("QV4_FORCE_INTERPRETER") == nullptr) {
        ::setenv("QV4_FORCE_INTERPRETER", "1", 0);
    }
}

} // namespace kestrine::platform
