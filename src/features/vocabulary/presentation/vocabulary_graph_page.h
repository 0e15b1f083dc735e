#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/vocabulary/domain/graph_models.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrine {

class BusySpinner;
class ForceGraphEngine;
class GraphBanner;
class GraphCanvas;
class GraphLegend;
class GraphNodeCard;
class GraphStage;

// The network of words around one word: the stored graph is queried from the service or generated
// by its AI, laid out live by the force engine on the graph canvas; a tap on a node opens its card.
// The page also asks the service to turn the vocabulary book into graph nodes. One engine serves
// the page's whole life; the canvas shows while the engine has nodes. The graphs are each learner's
// at the service: the page follows the learner, dropping what it shows and every answer still on
// its way once another learner uses the application.
class VocabularyGraphPage final : public QWidget {
    Q_OBJECT
public:
    VocabularyGraphPage(std::optional<QString> word, PageContext context, QWidget* parent = nullptr);
    ~VocabularyGraphPage() override;
    Q_DISABLE_COPY_MOVE(VocabularyGraphPage)

    ForceGraphEngine* engine() const { return _engine; }
    QLineEdit* wordField() const { return _field; }
    QPushButton* generateButton() const { return _generate; }
    QPushButton* queryButton() const { return _query; }
    QPushButton* syncButton() const { return _sync; }
    QPushButton* emptyGenerateButton() const { return _emptyGenerate; }
    QToolButton* resetButton() const { return _reset; }
    BusySpinner* busySpinner() const { return _spinner; }
    QLabel* countsLabel() const { return _counts; }
    QWidget* emptyState() const { return _empty; }
    GraphBanner* errorBanner() const { return _errorBanner; }
    GraphBanner* infoBanner() const { return _infoBanner; }
    GraphLegend* legend() const { return _legend; }
    GraphNodeCard* nodeCard() const { return _card; }
    // None while the engine has no nodes.
    GraphCanvas* canvas() const;

    bool isBusy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<QString>& info() const { return _info; }
    const std::optional<GraphNode>& selected() const { return _selected; }

    // The stored graph of the field's word.
    QCoro::Task<> loadExisting();
    // The service's AI builds the field's word's graph.
    QCoro::Task<> generate();
    // The vocabulary book becomes graph nodes; the field's word is queried again afterwards.
    QCoro::Task<> sync();
    // Closes the card and removes both banners; the graph and its view stay.
    void resetView();
    // The node whose card is open, or none.
    void select(const std::optional<GraphNode>& node);

private:
    void setupAppBar();
    QWidget* setupControls();
    QWidget* setupEmptyState();
    void setupStage();
    void render();
    void showCanvasWhileData();
    void expandSelected();
    void startLoad();
    void startGenerate();
    void startSync();
    // Another learner: nothing of the one before stays on the page.
    void learnerChanged();
    // Whether an answer asked for in `generation` by `learner` may still be shown; a dropped answer
    // leaves the page idle.
    bool stillFor(int generation, const AccountGuard& learner);

    PageContext _context;
    ForceGraphEngine* _engine = nullptr;

    BusySpinner* _spinner = nullptr;
    QToolButton* _reset = nullptr;
    QLineEdit* _field = nullptr;
    QPushButton* _generate = nullptr;
    QPushButton* _query = nullptr;
    QPushButton* _sync = nullptr;
    QLabel* _counts = nullptr;
    GraphStage* _stage = nullptr;
    QWidget* _empty = nullptr;
    QPushButton* _emptyGenerate = nullptr;
    QPointer<GraphCanvas> _canvas;
    GraphBanner* _infoBanner = nullptr;
    GraphBanner* _errorBanner = nullptr;
    GraphLegend* _legend = nullptr;
    GraphNodeCard* _card = nullptr;

    LearnerWatcher _learner;
    // Raised for each learner; an answer asked for under another is dropped.
    int _generation = 0;
    std::optional<GraphNode> _selected;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _info;
};

} // namespace kestrine
