#pragma once

#include "core/design_system/widgets/app_card.h"
#include "features/annotations/domain/learning_annotation.h"

class QMenu;
class QToolButton;

namespace kestrine {

class ElidedLabel;

// One of the learner's annotations in the reader's panel: its colour, passage, type and note, and
// a menu to edit or delete it. A tap on the card goes to the passage.
class AnnotationCard final : public AppCard {
    Q_OBJECT
public:
    explicit AnnotationCard(const LearningAnnotation& annotation, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AnnotationCard)

    const LearningAnnotation& annotation() const { return _annotation; }
    // "<type label> · <note>", or "<type label> · 高亮" without a note.
    static QString subtitleOf(const LearningAnnotation& annotation);

    ElidedLabel* title() const { return _title; }
    ElidedLabel* subtitle() const { return _subtitle; }
    QToolButton* manageButton() const { return _manage; }
    // The menu of "编辑" and "删除", made when first asked for.
    QMenu* manageMenu();

Q_SIGNALS:
    void locateRequested(const kestrine::LearningAnnotation& annotation);
    void editRequested(const kestrine::LearningAnnotation& annotation);
    void deleteRequested(const kestrine::LearningAnnotation& annotation);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openMenu();

    LearningAnnotation _annotation;
    ElidedLabel* _title = nullptr;
    ElidedLabel* _subtitle = nullptr;
    QToolButton* _manage = nullptr;
    QMenu* _menu = nullptr;
};

} // namespace kestrine
