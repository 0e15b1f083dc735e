#pragma once

#include "shared/markdown/math/math_script_engine.h"

#include <QJSValue>
#include <QObject>

#include <memory>

class QJSEngine;

namespace kestrine {

// One QJSEngine running MathJax, made on the thread that uses it. MathJax loads with the first
// formula, from the scripts compiled into this module. The script engine is made with this object,
// so that interrupt() has one to stop from any thread.
class MathJaxEngine final : public MathScriptEngine {
public:
    MathJaxEngine();
    ~MathJaxEngine() override;

    bool start() override;
    std::optional<MathSvg> typeset(const QString& tex, bool display) override;
    void interrupt() override;
    void resume() override;

private:
    QJSEngine& engine() { return *_engine; }
    void require(const QString& file);
    void evaluateResource(const QString& path, const QString& source);

    // Parent of the objects the scripts see (the host below); goes before the engine.
    std::unique_ptr<QObject> _owner;
    std::unique_ptr<QJSEngine> _engine;
    enum class LoadState { NotLoaded, Loaded, Failed };
    LoadState _math = LoadState::NotLoaded;
    bool _mathReady = false;
    QJSValue _typeset;
};

} // namespace kestrine
