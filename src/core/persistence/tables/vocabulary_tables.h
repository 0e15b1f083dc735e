/*
 * Lists the columns of the word and sentence tables and expands each list into a declaration that
 * vocabulary_tables.cpp completes with a definition. Both tables tie a row to an owner and an
 * article and carry the same pair of sync columns, sync_status and server_id. Neither owner_id nor
 * article_id has a REFERENCES clause, so the columns themselves do not make SQLite check that the
 * article exists or remove rows along with it.
 */
#pragma once

// Vocabulary words and kept sentences of notes. Each table is declared once; its records and
// description follow from the declaration (see table_description.h).

#include "core/persistence/table_description.h"

namespace kestrine {

// The id is Opt although it is NotNull: SQLite assigns an INTEGER PRIMARY KEY when an insert
// leaves it out, and AUTOINCREMENT keeps it from reusing the id of a deleted row. A word inserted
// with owner, article and text alone starts with status 'new', sync_status 'localOnly' and a null
// server_id. SQL applies a default on insert only, so an update that should move updated_at has to
// write that column itself.
#define KESTRINE_LOCAL_VOCABULARIES_COLUMNS(X)                                                                         \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(articleId, "article_id", Integer, NotNull, Req, "", "", 0)                                                       \
    X(word, "word", Text, NotNull, Req, "", "", 0)                                                                     \
    X(phonetic, "phonetic", Text, Null, Opt, "", "", 0)                                                                \
    X(pos, "pos", Text, Null, Opt, "", "", 0)                                                                          \
    X(meaningCn, "meaning_cn", Text, Null, Opt, "", "", 0)                                                             \
    X(definitionEn, "definition_en", Text, Null, Opt, "", "", 0)                                                       \
    X(category, "category", Text, Null, Opt, "", "", 0)                                                                \
    X(frequency, "frequency", Text, Null, Opt, "", "", 0)                                                              \
    X(status, "status", Text, NotNull, Opt, "'new'", "", 0)                                                            \
    X(note, "note", Text, NotNull, Opt, "''", "", 0)                                                                   \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'localOnly'", "", 0)                                             \
    X(serverId, "server_id", Integer, Null, Opt, "", "", 0)                                                            \
    X(createdAt, "created_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)

// NoRowid does not stand for SQLite's WITHOUT ROWID, which refuses AUTOINCREMENT; the integer
// primary key is itself the rowid here. The argument has to agree with the one in the definition.
KESTRINE_DECLARE_TABLE(LocalVocabulariesTable, LocalVocabulary, LocalVocabulariesCompanion, "local_vocabularies",
    KESTRINE_LOCAL_VOCABULARIES_COLUMNS, NoRowid)

#define KESTRINE_LOCAL_SENTENCES_COLUMNS(X)                                                                            \
    X(id, "id", Integer, NotNull, Opt, "", "PRIMARY KEY AUTOINCREMENT", 0)                                             \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(articleId, "article_id", Integer, NotNull, Req, "", "", 0)                                                       \
    X(sentenceText, "sentence_text", Text, NotNull, Req, "", "", 0)                                                    \
    X(remark, "remark", Text, Null, Opt, "", "", 0)                                                                    \
    X(tags, "tags", Text, Null, Opt, "", "", 0)                                                                        \
    X(startIndex, "start_index", Integer, Null, Opt, "", "", 0)                                                        \
    X(endIndex, "end_index", Integer, Null, Opt, "", "", 0)                                                            \
    X(syncStatus, "sync_status", Text, NotNull, Opt, "'localOnly'", "", 0)                                             \
    X(serverId, "server_id", Integer, Null, Opt, "", "", 0)                                                            \
    X(createdAt, "created_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)

KESTRINE_DECLARE_TABLE(LocalSentencesTable, LocalSentence, LocalSentencesCompanion, "local_sentences",
    KESTRINE_LOCAL_SENTENCES_COLUMNS, NoRowid)

} // namespace kestrine
