#pragma once

#include "shared/markdown/script/script_types.h"

#include <QJSValue>
#include <QObject>

#include <memory>
#include <optional>

class QJSEngine;

namespace kestrine {

// The script engine of the markdown renderer: one QJSEngine with MathJax and highlight.js, owned by
// the one worker thread that made it (an engine must stay on its thread). Each part loads on its
// first use; the methods run on that thread only.
class ScriptWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptWorker)

public:
    ScriptWorker();
    ~ScriptWorker() override;

    // TeX to MathJax's SVG, or the TeX error text.
    MathSvg typeset(const QString& tex, bool display);
    // The classed runs of a code block; nothing when the language is not one the engine knows.
    std::optional<QList<CodeRun>> highlight(const QString& code, const QString& language);

    // Called from MathJax through the host object.
    void require(const QString& file);
    void markReady() { _mathReady = true; }

private:
    QJSEngine& engine();
    bool loadMath();
    bool loadHighlight();
    QJSValue evaluateResource(const QString& path, const QString& source);

    std::unique_ptr<QJSEngine> _engine;
    enum class LoadState { NotLoaded, Loaded, Failed };
    LoadState _math = LoadState::NotLoaded;
    LoadState _highlight = LoadState::NotLoaded;
    bool _mathReady = false;
    QJSValue _typeset;
    QJSValue _hljs;
    QJSValue _highlightRuns;
};

} // namespace kestrine
