#pragma once

#include "core/json/json.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace kestrine {

// One analysed sentence of the assisted-reading panel: its text and translation, and, once
// expanded, its clauses with their types and its exam points. Collapsed at first.
class AssistedSentenceRow final : public QWidget {
    Q_OBJECT
public:
    AssistedSentenceRow(const Json& sentence, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AssistedSentenceRow)

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QWidget* details() const { return _details; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _details = nullptr;
    QToolButton* _toggle = nullptr;
};

} // namespace kestrine
