/*
 * Defines the word and sentence tables from the column lists in their header, both with NoRowid
 * and keyed by id.
 */
#include "core/persistence/tables/vocabulary_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(LocalVocabulariesTable, LocalVocabulary, LocalVocabulariesCompanion, "local_vocabularies",
    KESTRINE_LOCAL_VOCABULARIES_COLUMNS, NoRowid, "id")

KESTRINE_DEFINE_TABLE(LocalSentencesTable, LocalSentence, LocalSentencesCompanion, "local_sentences",
    KESTRINE_LOCAL_SENTENCES_COLUMNS, NoRowid, "id")

} // namespace kestrine
