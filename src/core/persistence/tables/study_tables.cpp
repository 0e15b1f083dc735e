/*
 * Defines the chapter, card and review tables from their headers' column lists; card_reviews is
 * defined read-only, so it takes no companion or rowid argument.
 */
#include "core/persistence/tables/study_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(StudyChaptersTable, StudyChapter, StudyChaptersCompanion, "study_chapters",
    KESTRINE_STUDY_CHAPTERS_COLUMNS, WithRowid, "id")

KESTRINE_DEFINE_TABLE(
    StudyCardsTable, StudyCard, StudyCardsCompanion, "study_cards", KESTRINE_STUDY_CARDS_COLUMNS, WithRowid, "id")

KESTRINE_DEFINE_READ_ONLY_TABLE(CardReviewsTable, CardReview, "card_reviews", KESTRINE_CARD_REVIEWS_COLUMNS, "id")

} // namespace kestrine
