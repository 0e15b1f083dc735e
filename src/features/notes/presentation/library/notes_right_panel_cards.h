#pragma once

#include "features/notes/domain/analysis_models.h"
#include "features/notes/domain/note_models.h"

#include <QStringList>

class QWidget;
class QToolButton;

namespace kestrine {

class AppCard;
class TappableCard;

// The cards of the right panel's lists. Every text on them is the learner's or the service's, so
// all of it is plain text.

// The selected text between straight double quotes, in italics, and the annotation's content.
AppCard* notesAnnotationCard(const NoteAnnotation& annotation, QWidget* parent = nullptr);

// The word in bold, then its phonetic, Chinese meaning and English definition, each when present.
TappableCard* notesVocabularyCard(const SentenceWordInfo& word, QWidget* parent = nullptr);

// The sentence in italics with its delete button (handed back in `deleteButton`), the remark and
// one chip per tag.
AppCard* notesSentenceCard(const SentenceItem& sentence, QToolButton** deleteButton, QWidget* parent = nullptr);

// The chips of a tags text: split at ",", each part trimmed (empty parts give empty chips).
QStringList notesSentenceTagChips(const QString& tags);

} // namespace kestrine
