#pragma once

#include "core/json/json.h"
#include "features/annotations/domain/learning_annotation.h"
#include "features/study/domain/study_models.h"

#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// What a graded unit of an analysed chapter is. The order of declaration picks the category
// colours, first to fourth.
enum class GradedCategory { word, phrase, clause, subordinate };

// "GradedCategory.<name>".
QString gradedCategoryText(GradedCategory category);

// One graded word or passage of an analysed chapter.
struct GradedToken {
    QString text;
    // Difficulty, compared with the learner's English level.
    qint64 level = 0;
    GradedCategory category = GradedCategory::word;

    bool operator==(const GradedToken&) const = default;
};

// One sentence of an analysed chapter and its Chinese translation.
struct SentenceTranslation {
    QString text;
    QString translation;

    bool operator==(const SentenceTranslation&) const = default;
};

// The colour stored with an annotation of each type; the service's read-only highlights have their
// own (kAssistedHighlightColor), so they stand apart from the learner's own.
QRgb annotationColor(AnnotationType type);
QString annotationLabel(AnnotationType type);

// The colour of a graded run, by the category's place in GradedCategory.
QRgb gradedCategoryColor(GradedCategory category);

// The graded tokens of a decoded analysis result, in its order. A "level" that is present but not
// a number fails the whole call with a FormatError.
std::vector<GradedToken> parseAnnotationsResult(const Json& result);
// The sentence pairs of a decoded analysis result; anything unusable is skipped.
std::vector<SentenceTranslation> parseSentences(const Json& result);

// The graded tokens of every chapter's result, in chapter order. A chapter whose result is not a
// JSON object, or whose tokens cannot be read, adds none.
std::vector<GradedToken> chapterGradedTokens(const std::vector<ChapterInfo>& chapters);

// One styled run of a reader text: [start, start + length) in UTF-16 code units.
struct ReaderSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    // The run's text colour (a graded run); none keeps the base colour.
    std::optional<QRgb> color;
    // The colour laid behind the run (an annotated run); its text keeps the base colour. An
    // annotation's colours are pale tints, unreadable as the colour of text on the white page.
    std::optional<QRgb> highlight;
    // Semi-bold (600) and underlined: a graded word.
    bool emphasised = false;

    bool operator==(const ReaderSpan&) const = default;
};

// The runs of `text`, one per stretch of ASCII word characters or of other characters, in order
// (their pieces joined give the text back). Annotation colours (behind the text) win over graded
// colours for a whole run, later annotations over earlier ones; a token colours only the run at its first occurrence,
// and only when the learner's level is below the token's.
std::vector<ReaderSpan> buildReaderSpans(const QString& text, const std::vector<GradedToken>& tokens,
    const std::vector<LearningAnnotation>& annotations, qint64 userLevel);

} // namespace kestrine
