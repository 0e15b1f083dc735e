/*
 * Lists the columns of three study tables as macros and expands each list into a table
 * declaration. A row gives the C++ field, the SQL column, its type, whether it may be null,
 * whether an insert must name it, the SQL default and the constraint text. The definitions in
 * study_tables.cpp expand the same lists, so a column is changed here alone. Chapters and cards
 * refer to a document, cards also to a notebook, and reviews to a card, which fixes the order of
 * inserts when foreign keys are on.
 */
#pragma once

// Study chapters, study cards and card reviews. Each table is declared once; its records and
// description follow from the declaration (see table_description.h).

#include "core/persistence/table_description.h"

namespace kestrine {

// Defaults are SQL text: 'draft' carries its own single quotes because it is a string literal,
// while 3 stands bare as a number. A chapter inserted with its Req columns alone therefore gets
// state 'draft', level 3, and null in both remote ids, result_json and error_message. The id is
// text with no default, so the caller has to bring one; SQLite does not assign it. A new NotNull
// column marked Opt needs a default here, or inserts that leave it out would fail.
#define KESTRINE_STUDY_CHAPTERS_COLUMNS(X)                                                                             \
    X(id, "id", Text, NotNull, Req, "", "", 0)                                                                         \
    X(documentId, "document_id", Text, NotNull, Req, "", "REFERENCES documents (id)", 0)                               \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(title, "title", Text, NotNull, Req, "", "", 0)                                                                   \
    X(startOffset, "start_offset", Integer, NotNull, Req, "", "", 0)                                                   \
    X(endOffset, "end_offset", Integer, NotNull, Req, "", "", 0)                                                       \
    X(contentVersion, "content_version", Integer, NotNull, Req, "", "", 0)                                             \
    X(state, "state", Text, NotNull, Opt, "'draft'", "", 0)                                                            \
    X(remoteArticleId, "remote_article_id", Integer, Null, Opt, "", "", 0)                                             \
    X(remoteTaskId, "remote_task_id", Integer, Null, Opt, "", "", 0)                                                   \
    X(level, "level", Integer, NotNull, Opt, "3", "", 0)                                                               \
    X(resultJson, "result_json", Text, Null, Opt, "", "", 0)                                                           \
    X(errorMessage, "error_message", Text, Null, Opt, "", "", 0)

// Takes the same type names, table name, column list and WithRowid as the definition in
// study_tables.cpp, so a change to one has to be made in both. The order of the rows in the list
// is the order in which the macro meets the columns; a new column placed in the middle shifts the
// ones after it.
KESTRINE_DECLARE_TABLE(StudyChaptersTable, StudyChapter, StudyChaptersCompanion, "study_chapters",
    KESTRINE_STUDY_CHAPTERS_COLUMNS, WithRowid)

#define KESTRINE_STUDY_CARDS_COLUMNS(X)                                                                                \
    X(id, "id", Text, NotNull, Req, "", "", 0)                                                                         \
    X(documentId, "document_id", Text, NotNull, Req, "", "REFERENCES documents (id)", 0)                               \
    X(notebookId, "notebook_id", Text, NotNull, Req, "", "REFERENCES notebooks (id)", 0)                               \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(kind, "kind", Text, NotNull, Req, "", "", 0)                                                                     \
    X(quote, "quote", Text, NotNull, Req, "", "", 0)                                                                   \
    X(answer, "answer", Text, NotNull, Req, "", "", 0)                                                                 \
    X(contextText, "context_text", Text, NotNull, Req, "", "", 0)                                                      \
    X(startOffset, "start_offset", Integer, NotNull, Req, "", "", 0)                                                   \
    X(origin, "origin", Text, NotNull, Req, "", "", 0)                                                                 \
    X(status, "status", Text, NotNull, Opt, "'candidate'", "", 0)                                                      \
    X(stage, "stage", Integer, NotNull, Opt, "0", "", 0)                                                               \
    X(dueAt, "due_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                                \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)                                        \
    X(localVersion, "local_version", Integer, NotNull, Opt, "1", "", 0)

KESTRINE_DECLARE_TABLE(
    StudyCardsTable, StudyCard, StudyCardsCompanion, "study_cards", KESTRINE_STUDY_CARDS_COLUMNS, WithRowid)

#define KESTRINE_CARD_REVIEWS_COLUMNS(X)                                                                               \
    X(id, "id", Text, NotNull, Req, "", "", 0)                                                                         \
    X(cardId, "card_id", Text, NotNull, Req, "", "REFERENCES study_cards (id)", 0)                                     \
    X(ownerId, "owner_id", Integer, NotNull, Req, "", "", 0)                                                           \
    X(rating, "rating", Text, NotNull, Req, "", "", 0)                                                                 \
    X(reviewedAt, "reviewed_at", DateTime, NotNull, Req, "", "", 0)                                                    \
    X(nextDueAt, "next_due_at", DateTime, NotNull, Req, "", "", 0)

KESTRINE_DECLARE_READ_ONLY_TABLE(CardReviewsTable, CardReview, "card_reviews", KESTRINE_CARD_REVIEWS_COLUMNS)

} // namespace kestrine
