#pragma once

#include "features/annotations/domain/learning_annotation.h"

#include <QScrollArea>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrine {

class AnnotationCard;

// The reader's side panel outside assisted mode: the learner's own annotations of the document,
// one card each in the order given, with the ways to go to, edit and delete them. Cards are made a
// batch at a time as the list is scrolled towards its end, so a document with thousands of
// annotations opens as fast as one with a few.
class AnnotationPanel final : public QScrollArea {
    Q_OBJECT
public:
    explicit AnnotationPanel(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AnnotationPanel)

    // Shows these annotations; `failed` says the annotation stream failed (a retry button shows).
    void setAnnotations(const std::vector<LearningAnnotation>& annotations, bool failed);

    const std::vector<LearningAnnotation>& annotations() const { return _annotations; }
    // The card of an annotation, once its batch is made.
    AnnotationCard* card(const QString& annotationId) const;
    int cardCount() const;
    static constexpr int kBatch = 40;
    QWidget* gripBar() const { return _grip; }
    QLabel* titleLabel() const { return _title; }
    QLabel* hintLabel() const { return _hint; }
    QPushButton* retryButton() const { return _retry; }

Q_SIGNALS:
    void locateRequested(const kestrine::LearningAnnotation& annotation);
    void editRequested(const kestrine::LearningAnnotation& annotation);
    void deleteRequested(const kestrine::LearningAnnotation& annotation);
    void retryRequested();

private:
    void addBatch();
    void scrolled(int value);

    std::vector<LearningAnnotation> _annotations;
    bool _failed = false;
    bool _shown = false;
    QWidget* _grip = nullptr;
    QLabel* _title = nullptr;
    QLabel* _hint = nullptr;
    QPushButton* _retry = nullptr;
    QVBoxLayout* _cards = nullptr;
};

} // namespace kestrine
