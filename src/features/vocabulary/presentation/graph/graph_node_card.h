#pragma once

#include "features/vocabulary/domain/graph_models.h"

#include <QColor>
#include <QFrame>

#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class ForceGraphEngine;

// A neighbour of a node, by one edge: the neighbour and the edge's relation label and colour.
struct GraphRelatedWord {
    GraphNode node;
    QString label;
    QColor color;
};

// The card of the selected node: its word, phonetic, meanings, difficulty and relation chips, one
// chip per related word (a tap selects that word), and "展开图谱", which centres the graph on it.
class GraphNodeCard final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kMaxHeight = 480;

    explicit GraphNodeCard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(GraphNodeCard)

    // For each edge in the engine's order that has the node at one end and a stored node at the
    // other, that node with the edge's relation; two edges to one neighbour give two entries.
    static std::vector<GraphRelatedWord> relatedWords(const QString& nodeId, const ForceGraphEngine& engine);

    // Fills the card for a node of the engine's current graph.
    void showNode(const GraphNode& node, const ForceGraphEngine& engine);
    const GraphNode& node() const { return _node; }

    QString wordText() const;
    QStringList lines() const;
    const std::vector<QPushButton*>& relatedButtons() const { return _related; }
    QPushButton* expandButton() const { return _expand; }
    QToolButton* closeButton() const { return _close; }
    // As tall as the content, at most kMaxHeight.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

Q_SIGNALS:
    void selectRequested(const kestrine::GraphNode& node);
    void expandRequested();
    void closeRequested();

private:
    QLabel* addLine(const QString& text, int pixelSize, const QColor& color);
    void addChips(const GraphNode& node, const ForceGraphEngine& engine);

    GraphNode _node;
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
    QLabel* _word = nullptr;
    QToolButton* _close = nullptr;
    QPushButton* _expand = nullptr;
    std::vector<QPushButton*> _related;
    std::vector<GraphRelatedWord> _relatedWords;
    int _preferredHeight = 0;
};

} // namespace kestrine
