#pragma once

#include "shared/markdown/math/math_types.h"

#include <memory>
#include <optional>

namespace kestrine {

// MathJax in a script engine: TeX to SVG. It lives in a module library of its own
// (libkestrine_math.so beside libapp.so, with Qt's script engine and MathJax's scripts), loaded
// with the first formula, so that start-up loads neither. An engine stays on the thread that made
// it; every call but interrupt() comes from that thread.
class MathScriptEngine {
public:
    MathScriptEngine() = default;
    virtual ~MathScriptEngine() = default;
    MathScriptEngine(const MathScriptEngine&) = delete;
    MathScriptEngine& operator=(const MathScriptEngine&) = delete;

    // MathJax's start-up, done by the first call: whether formulas can be typeset.
    virtual bool start() = 0;
    // TeX to MathJax's SVG, or the engine's own error text; nothing when the script was interrupted.
    virtual std::optional<MathSvg> typeset(const QString& tex, bool display) = 0;
    // From any thread: the script running now ends, and so does any started before resume().
    virtual void interrupt() = 0;
    // Scripts run again after an interrupt(); the engine is as usable as before it.
    virtual void resume() = 0;
};

// What the module exports: a new engine, owned by the caller.
using MathScriptEngineFactory = MathScriptEngine* (*)();
inline constexpr char kMathScriptEngineFactorySymbol[] = "kestrineCreateMathScriptEngine";
inline constexpr char kMathScriptEngineModule[] = "libkestrine_math.so";

// An engine from the module, on the calling thread; null when the module cannot be loaded.
std::unique_ptr<MathScriptEngine> createMathScriptEngine();

} // namespace kestrine
