#pragma once

#include "features/notes/domain/analysis_models.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kestrine {

// The card blocks the AI actions write after the selected text, and the kind of text a deep
// analysis asks about. Pure functions of their inputs.

// ":::card translation" with the translation and one line per word that has a text.
QString notesTranslationCard(const QString& translation, const std::vector<SentenceWordInfo>& words);
// ":::card vocabulary" with the chunks quoted (when any) and one line per candidate with a word.
QString notesVocabularyCard(const std::vector<SentenceWordInfo>& candidates, const QStringList& chunks);
// "WORD", "PHRASE" or "SENTENCE" for the trimmed text.
QString notesDeepAnalysisTargetType(const QString& text);

// The longest selection vocabulary recognition accepts, in UTF-16 code units.
inline constexpr int kNotesVocabularyLimit = 2000;

} // namespace kestrine
