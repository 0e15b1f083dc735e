/*
 * Declares the form that an annotation dialog embeds and reads back through `type()` and `note()`,
 * with the chips and the note field open to callers that restore a draft.
 */
#pragma once

#include "features/annotations/domain/annotation_type.h"

#include <QWidget>

#include <map>

class QButtonGroup;
class QPlainTextEdit;
class QPushButton;

namespace kestrine {

// The body of the annotation editor: one choice chip per annotation type and the note.
class AnnotationEditorForm final : public QWidget {
    Q_OBJECT
public:
    static const QString kNoteLabel;
    static constexpr int kMaxNoteLength = 4000;

    AnnotationEditorForm(const QString& note, AnnotationType type, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AnnotationEditorForm)

    AnnotationType type() const { return _type; }
    QString note() const;
    // `at` throws `std::out_of_range` for a type without a chip, so pass only types from
    // `kAnnotationTypes`.
    QPushButton* chip(AnnotationType type) const { return _chips.at(type); }
    QPlainTextEdit* noteField() const { return _note; }

private:
    // Follows the checked chip, so `type()` needs no search through the buttons.
    AnnotationType _type;
    std::map<AnnotationType, QPushButton*> _chips;
    QButtonGroup* _group = nullptr;
    QPlainTextEdit* _note = nullptr;
};

} // namespace kestrine
