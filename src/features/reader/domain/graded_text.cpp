/*
 * Turns the JSON analysis of chapters into graded tokens and sentence pairs, and lays tokens and
 * annotations over a text as styled runs. chapterGradedTokens collects what parseAnnotationsResult
 * yields for each chapter with a result, in the form buildReaderSpans takes. The latter first
 * marks annotation colours per code unit and tokens per starting position, then walks the text run
 * by run and looks both up. List entries without usable text are skipped, whereas a level of the
 * wrong kind throws and costs the whole chapter its tokens.
 */
#include "features/reader/domain/graded_text.h"

#include "core/errors/app_failure.h"
#include "features/study/domain/study_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestrine {

namespace {

// Category colours, first to fourth declared category.
constexpr std::array<QRgb, 4> kGradedCategoryColors { 0xFFD9534F, 0xFFB8860B, 0xFF557A66, 0xFF6E6AA8 };

// ECMAScript's \w without the unicode flag: ASCII letters, digits and underscore.
bool gradedIsWordUnit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

GradedCategory gradedCategoryOf(const QString& text)
{
    // Case is ignored, and a missing or unknown category ends up as word, the one category that
    // buildReaderSpans also emphasises.
    const QString lower = text.toLower();
    if (lower == QLatin1String("phrase")) {
        return GradedCategory::phrase;
    }
    if (lower == QLatin1String("clause")) {
        return GradedCategory::clause;
    }
    if (lower == QLatin1String("subordinate")) {
        return GradedCategory::subordinate;
    }
    return GradedCategory::word;
}

// A number cut to a whole number (fraction dropped); 0 when missing. A present value of another
// kind is the caller's fault in the analysis and fails the whole parse.
qint64 gradedLevelOf(const Json& element)
{
    const Json* level = json::find(element, "level");
    if (!level || level->is_null()) {
        return 0;
    }
    if (level->is_number_integer()) {
        return level->get<qint64>();
    }
    if (level->is_number_float()) {
        const double value = std::trunc(level->get<double>());
        // Converting a double outside the range of qint64 is undefined, so the value is first held
        // just inside its limit of about 9.22e18. Ordinary values only lose their fraction: 3.9
        // gives 3 and -2.7 gives -2.
        constexpr double kLimit = 9.2e18;
        return qint64(std::clamp(value, -kLimit, kLimit));
    }
    // A number written as a string, such as "3", ends here too; nothing is converted.
    throw FormatError(
        QStringLiteral("\"level\" should be a number, got %1").arg(QString::fromStdString(level->type_name())));
}

const Json* gradedList(const Json& result, std::string_view key)
{
    const Json* list = json::find(result, key);
    // A missing key and a value that is not an array look the same to the callers, which then
    // return an empty list.
    return list && list->is_array() ? list : nullptr;
}

} // namespace

QString gradedCategoryText(GradedCategory category)
{
    switch (category) {
    case GradedCategory::word:
        return QStringLiteral("GradedCategory.word");
    case GradedCategory::phrase:
        return QStringLiteral("GradedCategory.phrase");
    case GradedCategory::clause:
        return QStringLiteral("GradedCategory.clause");
    case GradedCategory::subordinate:
        return QStringLiteral("GradedCategory.subordinate");
    }
    // Reached only by a value outside the enumeration, since the switch handles each enumerator.
    return QStringLiteral("GradedCategory.word");
}

QRgb annotationColor(AnnotationType type)
{
    // The values are 0xAARRGGBB with full alpha. A value outside the enumeration gets the tint of
    // understanding.
    switch (type) {
    case AnnotationType::understanding:
        return 0xFFCFE3D5;
    case AnnotationType::question:
        return 0xFFF5D2A7;
    case AnnotationType::important:
        return 0xFFF4E2A3;
    case AnnotationType::grammar:
        return 0xFFC9DDF0;
    case AnnotationType::inspiration:
        return 0xFFDED3EC;
    }
    return 0xFFCFE3D5;
}

QString annotationLabel(AnnotationType type)
{
    return annotationTypeLabel(type);
}

QRgb gradedCategoryColor(GradedCategory category)
{
    // The index is not checked: the array must hold one colour per enumerator, in order of
    // declaration, so a new category needs a new entry.
    return kGradedCategoryColors[size_t(category)];
}

std::vector<GradedToken> parseAnnotationsResult(const Json& result)
{
    std::vector<GradedToken> tokens;
    const Json* words = gradedList(result, "words");
    if (!words) {
        return tokens;
    }
    for (const Json& element : *words) {
        if (!element.is_object()) {
            continue;
        }
        const std::optional<QString> text = analysisValueText(json::find(element, "text"));
        if (!text || text->isEmpty()) {
            continue;
        }
        // Read only once the text proved usable, so a bad level on a skipped element does not fail
        // the call.
        const qint64 level = gradedLevelOf(element);
        const GradedCategory category
            = gradedCategoryOf(analysisValueText(json::find(element, "category")).value_or(QString()));
        tokens.push_back(GradedToken { *text, level, category });
    }
    return tokens;
}

std::vector<SentenceTranslation> parseSentences(const Json& result)
{
    std::vector<SentenceTranslation> pairs;
    const Json* sentences = gradedList(result, "sentences");
    if (!sentences) {
        return pairs;
    }
    for (const Json& element : *sentences) {
        if (!element.is_object()) {
            continue;
        }
        const std::optional<QString> text = analysisValueText(json::find(element, "text"));
        if (!text || text->isEmpty()) {
            continue;
        }
        const QString translation = analysisValueText(json::find(element, "translation")).value_or(QString());
        // A sentence is worth keeping only as a pair, so one without a translation is dropped.
        if (translation.isEmpty()) {
            continue;
        }
        pairs.push_back(SentenceTranslation { *text, translation });
    }
    return pairs;
}

std::vector<GradedToken> chapterGradedTokens(const std::vector<ChapterInfo>& chapters)
{
    std::vector<GradedToken> tokens;
    for (const ChapterInfo& chapter : chapters) {
        if (!chapter.hasResult()) {
            continue;
        }
        try {
            // The chapter is parsed completely before its first token is moved over, so a throw
            // leaves none of them behind. The loop keeps the returned vector alive while its
            // tokens are moved out.
            for (GradedToken& token : parseAnnotationsResult(chapter.result())) {
                tokens.push_back(std::move(token));
            }
        } catch (const FormatError&) {
            // A level that is not a number drops that chapter's tokens, not the reader.
        }
    }
    return tokens;
}

std::vector<ReaderSpan> buildReaderSpans(const QString& text, const std::vector<GradedToken>& tokens,
    const std::vector<LearningAnnotation>& annotations, qint64 userLevel)
{
    const qsizetype length = text.size();
    std::vector<ReaderSpan> spans;
    if (length == 0) {
        return spans;
    }
    // One optional colour per code unit; -1 for none. Later annotations overwrite earlier ones.
    std::vector<qint64> colors(size_t(length), -1);
    // Offsets are clamped to this text, and an empty or reversed range colours nothing. In a text
    // of 10 units, an annotation from 8 to 15 colours units 8 and 9.
    for (const LearningAnnotation& annotation : annotations) {
        const qint64 start = std::clamp<qint64>(annotation.startOffset, 0, length);
        const qint64 end = std::clamp<qint64>(annotation.endOffset, 0, length);
        if (start < end) {
            // The mask yields a non-negative 32-bit colour inside the 64-bit slot, which keeps -1
            // free to mean none, even beside 0xFFFFFFFF.
            std::fill(colors.begin() + start, colors.begin() + end, annotation.colorValue & 0xFFFFFFFF);
        }
    }
    // Each token at its first occurrence; the first token registered at a place keeps it.
    std::vector<int> tokenAt(size_t(length), -1);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].text.isEmpty()) {
            continue;
        }
        // The search is case-sensitive and knows no word borders, while the loop below looks
        // tokens up only where a run starts. In "a concat" the token "cat" is found at 5, inside
        // the run that starts at 2, and so has no effect.
        const qsizetype found = text.indexOf(tokens[i].text);
        if (found >= 0 && tokenAt[size_t(found)] < 0) {
            tokenAt[size_t(found)] = int(i);
        }
    }
    const QChar* units = text.constData();
    qsizetype start = 0;
    while (start < length) {
        // Runs alternate between the two kinds of character: "Hi, you" gives [0, 2), [2, 4) and
        // [4, 7).
        const bool word = gradedIsWordUnit(units[start]);
        qsizetype end = start + 1;
        while (end < length && gradedIsWordUnit(units[end]) == word) {
            ++end;
        }
        ReaderSpan span { start, end - start, std::nullopt, std::nullopt, false };
        // The first coloured unit decides for the whole run: an annotation over just the "b" of
        // "abc" highlights all three letters.
        const auto colored
            = std::find_if(colors.begin() + start, colors.begin() + end, [](qint64 c) { return c >= 0; });
        if (colored != colors.begin() + end) {
            span.highlight = QRgb(*colored);
        } else if (const int index = tokenAt[size_t(start)]; index >= 0 && userLevel < tokens[size_t(index)].level) {
            // The level must be strictly above the learner's: at user level 3, a token of level 3
            // stays plain and one of level 4 is coloured.
            const GradedToken& token = tokens[size_t(index)];
            span.color = gradedCategoryColor(token.category);
            span.emphasised = token.category == GradedCategory::word;
        }
        spans.push_back(span);
        start = end;
    }
    return spans;
}

} // namespace kestrine
