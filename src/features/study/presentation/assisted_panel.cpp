/*
 * Shows the analysis held by a document's completed chapters, and separately turns that analysis
 * into highlights for the text. The panel listens to the chapters of the current learner and
 * document; a delivery that differs from the list on show makes it rebuild its rows from scratch.
 * When the learner changes, the same watching method runs again with the new key. The highlight
 * function shares no state with the panel: it works from the text and chapters passed in, and both
 * use the same test for a completed chapter.
 */
#include "features/study/presentation/assisted_panel.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/identity/learner.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "features/annotations/domain/learning_annotation.h"
#include "features/study/domain/study_models.h"
#include "features/study/presentation/assisted_sentence_row.h"
#include "features/study/study_providers.h"
#include "shared/widgets/plain_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace kestrine {

namespace {

const QString kAssistedTitle = QStringLiteral("辅助阅读 · AI 内容");
const QString kAnalysedCount = QStringLiteral("%1 个章节已分析。紫色标记为 AI 建议，用户批注优先显示。");
const QString kStudyButton = QStringLiteral("章节与分析任务");
const QString kCardsButton = QStringLiteral("确认候选卡片");
const QString kNoAnalysis = QStringLiteral("尚无分析结果。请主动选择章节并确认分析；开关本身不产生模型调用。");
const QString kReadingGoal = QStringLiteral("阅读目标：理解下列词义与句子结构，并结合原文写下自己的理解。");

// Used for the highlights, the count and the chapter sections alike, so the number in the panel's
// second line agrees with the sections below it.
bool assistedIsComplete(const ChapterInfo& chapter)
{
    return chapter.state == QLatin1String(chapter_state::complete);
}

// Two lines: the word and its phonetics, separated by two spaces, above the part of speech and the
// Chinese meaning.
QWidget* assistedWordTile(const Json& word, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("assistedWord"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    QLabel* title = plainLabel(analysisText(word, "text") + QStringLiteral("  ") + analysisText(word, "phonetic"),
        AppTypography::Role::BodyLarge, scheme.onSurface, tile);
    title->setObjectName(QStringLiteral("tileTitle"));
    column->addWidget(title);
    QLabel* subtitle = plainLabel(analysisText(word, "pos") + QLatin1Char(' ') + analysisText(word, "meaningCn"),
        AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, tile);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    column->addWidget(subtitle);
    return tile;
}

} // namespace

QWidget* createAssistedPanel(const QString& documentId, const PageContext& context, QWidget* parent)
{
    return new AssistedPanel(documentId, context, parent);
}

// Finds each analysed word and complex sentence again by searching for its text, since the
// positions are worked out here and not read from the result. One entry yields at most one
// highlight, at its first occurrence in the chapter; an entry whose text isn't found is skipped.
// The same text listed twice gives two highlights over the same range.
std::vector<LearningAnnotation> aiHighlights(
    const QString& documentId, const QString& text, const std::vector<ChapterInfo>& chapters, const QDateTime& now)
{
    std::vector<LearningAnnotation> highlights;
    for (const ChapterInfo& chapter : chapters) {
        if (!assistedIsComplete(chapter)) {
            continue;
        }
        // Offsets of an older text, or none at all, give nothing.
        if (chapter.startOffset < 0 || chapter.endOffset > text.size() || chapter.startOffset > chapter.endOffset) {
            continue;
        }
        // Searching the chapter's own slice keeps a word from being matched to an earlier chapter
        // that also contains it.
        const QString chapterText = text.mid(chapter.startOffset, chapter.endOffset - chapter.startOffset);
        // Kept in a local because the pointers from json::find are read throughout the loops
        // below.
        const Json result = chapter.result();
        for (const char* key : { "words", "sentences" }) {
            // The key is a plain char pointer, so it is compared as a string_view; == on the
            // pointers would compare addresses.
            const bool sentences = std::string_view(key) == "sentences";
            const Json* list = json::find(result, key);
            if (!list || !list->is_array()) {
                continue;
            }
            for (const Json& element : *list) {
                if (!element.is_object()) {
                    continue;
                }
                if (sentences) {
                    // A sentence is marked only when isComplex is a real boolean true; a missing
                    // flag, a number or a string leaves it out. Words need no such flag.
                    const Json* complex = json::find(element, "isComplex");
                    if (!complex || !complex->is_boolean() || !complex->get<bool>()) {
                        continue;
                    }
                }
                const std::optional<QString> found = analysisValueText(json::find(element, "text"));
                if (!found || found->isEmpty()) {
                    continue;
                }
                const qsizetype at = chapterText.indexOf(*found);
                if (at < 0) {
                    continue;
                }
                LearningAnnotation highlight;
                // The number is the count of highlights made so far across the whole call, not per
                // chapter, so ids stay distinct within one result. With two made already, chapter
                // 7 gets "ai:7:2". The same text can get another id when the chapters before it
                // change.
                highlight.id = QStringLiteral("ai:%1:%2").arg(chapter.id).arg(highlights.size());
                highlight.documentId = documentId;
                // Shown, never stored: nobody's.
                highlight.ownerId = Learner::nobody().ownerId();
                highlight.type = AnnotationType::grammar;
                highlight.colorValue = kAssistedHighlightColor;
                highlight.selectedText = *found;
                // Turns the position within the chapter into one within the document: a chapter
                // starting at 1200 with a six-character match at 35 gives 1235 to 1241, the end
                // being exclusive.
                highlight.startOffset = chapter.startOffset + at;
                highlight.endOffset = highlight.startOffset + found->size();
                highlight.createdAt = now;
                highlights.push_back(std::move(highlight));
            }
        }
    }
    return highlights;
}

AssistedPanel::AssistedPanel(QString documentId, PageContext context, QWidget* parent)
    : QScrollArea(parent)
    , _documentId(std::move(documentId))
    , _context(context)
{
    setObjectName(QStringLiteral("assistedPanel"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _column = new QWidget(this);
    _column->setObjectName(QStringLiteral("assistedColumn"));
    _rows = new QVBoxLayout(_column);
    _rows->setContentsMargins(16, 16, 16, 16);
    _rows->setSpacing(8);
    setWidget(_column);
    // Comes last because it fills the rows at once, which needs the column and its layout in
    // place.
    watchChapters();
}

// Runs at construction and again on each change of learner. Without a container there is nothing
// to listen to, so the panel shows its empty form.
void AssistedPanel::watchChapters()
{
    if (!_context.container) {
        showChapters({});
        return;
    }
    // An equal list is dropped, which spares the rebuild and keeps sentences the learner has
    // expanded from closing. The first list after a change of learner is taken even if equal, as
    // _shown is then false.
    const auto deliver = [this](const auto&, const AsyncValue<std::vector<ChapterInfo>>& next) {
        // While loading or failed, the last list delivered still counts.
        if (next.hasValue() && (!_shown || next.value() != _chapters)) {
            showChapters(next.value());
        }
    };
    // Created on the first run only. Its callback comes back into this method, finds the watcher
    // active and goes straight on to subscribe with the new key.
    if (!_learner.isActive()) {
        // The analysis of the learner told of: another learner's is listened to anew.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            _shown = false;
            watchChapters();
        });
    }
    _subscription = _context.container->listen(studyChaptersProvider({ _learner.key(), _documentId }), deliver);
    // Fills the panel now instead of waiting for the next change. Without a value yet, the list is
    // empty, which also removes the previous learner's rows.
    const auto now = _context.container->read(studyChaptersProvider({ _learner.key(), _documentId }));
    showChapters(now.valueOrNull().value_or(std::vector<ChapterInfo>()));
}

void AssistedPanel::showChapters(const std::vector<ChapterInfo>& chapters)
{
    _chapters = chapters;
    _shown = true;
    // takeAt hands over the layout item, so it must be deleted here. Its widget goes through
    // deleteLater and lives on until the event loop runs again; hiding it keeps it from showing
    // among the new rows meanwhile. The closing stretch has no widget, so just its item is
    // deleted.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const ColorScheme& scheme = ColorScheme::light();
    QLabel* title = plainLabel(kAssistedTitle, AppTypography::Role::TitleMedium, scheme.onSurface, _column);
    title->setObjectName(QStringLiteral("assistedTitle"));
    _rows->addWidget(title);
    const auto complete = std::count_if(_chapters.begin(), _chapters.end(), assistedIsComplete);
    QLabel* count
        = plainLabel(kAnalysedCount.arg(complete), AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, _column);
    count->setObjectName(QStringLiteral("assistedCount"));
    _rows->addWidget(count);
    for (const auto& [label, name, slot] : { std::tuple { kStudyButton, "studyButton", &AssistedPanel::openStudy },
             std::tuple { kCardsButton, "cardsButton", &AssistedPanel::openCards } }) {
        auto* button = new QPushButton(label, _column);
        button->setObjectName(QString::fromLatin1(name));
        setButtonVariant(button, ButtonVariant::Text);
        connect(button, &QPushButton::clicked, this, slot);
        _rows->addWidget(button, 0, Qt::AlignLeft);
    }
    if (complete == 0) {
        QLabel* hint = plainLabel(kNoAnalysis, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, _column);
        hint->setObjectName(QStringLiteral("assistedHint"));
        _rows->addWidget(hint);
    }
    for (const ChapterInfo& chapter : _chapters) {
        if (assistedIsComplete(chapter)) {
            addChapter(chapter);
        }
    }
    // Takes up the spare height below the rows so they stay at the top of a tall panel; it has to
    // be added last.
    _rows->addStretch(1);
}

// Appends to the end of the layout, so it must run before showChapters adds the closing stretch.
void AssistedPanel::addChapter(const ChapterInfo& chapter)
{
    const ColorScheme& scheme = ColorScheme::light();
    QLabel* title = plainLabel(chapter.title, AppTypography::Role::TitleSmall, scheme.onSurface, _column);
    title->setObjectName(QStringLiteral("chapterTitle"));
    _rows->addWidget(title);
    _rows->addWidget(plainLabel(kReadingGoal, AppTypography::Role::BodySmall, scheme.onSurfaceVariant, _column));
    const Json result = chapter.result();
    const Json* words = json::find(result, "words");
    // A result without this list is handled as a null Json, so the missing pointer isn't
    // dereferenced. The sentences below do the same.
    for (const Json& word : analysisRows(words ? *words : Json())) {
        _rows->addWidget(assistedWordTile(word, _column));
    }
    const Json* sentences = json::find(result, "sentences");
    for (const Json& sentence : analysisRows(sentences ? *sentences : Json())) {
        _rows->addWidget(new AssistedSentenceRow(sentence, _column));
    }
}

void AssistedPanel::openStudy()
{
    // Without a navigator the button does nothing.
    if (_context.navigator) {
        _context.navigator->push(locations::document(_documentId).study());
    }
}

void AssistedPanel::openCards()
{
    if (_context.navigator) {
        _context.navigator->push(locations::document(_documentId).cards());
    }
}

} // namespace kestrine
