/*
 * Builds the form shown before a quiz and keeps it in step with a state owned elsewhere. A click
 * on a chip or an entry only emits a signal; the look changes when the owner answers with
 * setState. The chips are matched to their counts and kinds by position, and the entries of the
 * drop-down to _articleIds in the same way, so these lists must keep the same order and length.
 */
#include "features/quiz/presentation/quiz_config_view.h"

#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "features/quiz/presentation/quiz_chip.h"
#include "features/quiz/presentation/quiz_style.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/flow_layout.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kQuizCountTitle = QStringLiteral("出题数量");
const QString kQuizCountSuffix = QStringLiteral(" 题");
const QString kQuizTypesTitle = QStringLiteral("题型（不选则覆盖全部）");
const QString kQuizArticleLabel = QStringLiteral("选择出题章节");
const QString kQuizArticleEntry = QStringLiteral("文章 #");
const QString kQuizStart = QStringLiteral("开始出题");
const QString kQuizPreparing = QStringLiteral("出题准备中…");

QLabel* quizSectionTitle(const QString& text, QWidget* parent)
{
    return textLabel(text, AppTypography::Role::TitleMedium, QuizStyle::bodyText(), parent);
}

} // namespace

QuizConfigView::QuizConfigView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quizConfigView"));
    // The layout has to exist before the setup methods run, since each fetches it through layout()
    // and appends to it; the order of the calls is the order on screen.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    setupCounts();
    setupTypes();
    setupArticles();
    column->addSpacing(8);
    _start = new QPushButton(kQuizStart, this);
    _start->setObjectName(QStringLiteral("quizStartButton"));
    setButtonVariant(_start, ButtonVariant::Filled);
    connect(_start, &QPushButton::clicked, this, &QuizConfigView::startClicked);
    column->addWidget(_start, 0, Qt::AlignLeft);
}

// setupCounts makes one chip for each entry and setState compares by the same position, so the
// list must not change during a run.
const std::vector<int>& QuizConfigView::offeredCounts()
{
    static const std::vector<int> counts { 5, 10, 15 };
    return counts;
}

void QuizConfigView::setupCounts()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addWidget(quizSectionTitle(kQuizCountTitle, this));
    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(chips);
    for (const int count : offeredCounts()) {
        auto* chip = new QuizChip(QString::number(count) + kQuizCountSuffix, chips);
        chip->setObjectName(QStringLiteral("quizCountChip"));
        // The count is captured by value because the loop variable is gone by the time of a click.
        connect(chip, &QuizChip::clicked, this, [this, count] { Q_EMIT countChosen(count); });
        flow->addWidget(chip);
        _countChips.push_back(chip);
    }
    column->addWidget(chips);
}

void QuizConfigView::setupTypes()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addSpacing(4);
    column->addWidget(quizSectionTitle(kQuizTypesTitle, this));
    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(chips);
    // setState looks the kinds up again by position, so allQuestionTypes() has to give the same
    // order on each call.
    for (const QuestionType type : allQuestionTypes()) {
        auto* chip = new QuizChip(questionTypeLabel(type), chips);
        chip->setObjectName(QStringLiteral("quizTypeChip"));
        connect(chip, &QuizChip::clicked, this, [this, type] { Q_EMIT typeToggled(type); });
        flow->addWidget(chip);
        _typeChips.push_back(chip);
    }
    column->addWidget(chips);
}

void QuizConfigView::setupArticles()
{
    _articleRow = new QWidget(this);
    _articleRow->setObjectName(QStringLiteral("quizArticleRow"));
    auto* box = new QVBoxLayout(_articleRow);
    box->setContentsMargins(0, 4, 0, 0);
    box->setSpacing(4);
    box->addWidget(
        textLabel(kQuizArticleLabel, AppTypography::Role::BodySmall, QuizStyle::secondaryText(), _articleRow));
    _articleBox = new DropDownBox(_articleRow);
    _articleBox->setObjectName(QStringLiteral("quizArticleBox"));
    _articleBox->setMinimumHeight(40);
    // activated comes from the learner's own choice, not from setCurrentIndex, so showing a state
    // is not reported as a choice.
    connect(_articleBox, &QComboBox::activated, this, &QuizConfigView::chooseArticleAt);
    box->addWidget(_articleBox);
    // Hidden until setState brings at least two chapters.
    _articleRow->hide();
    layout()->addWidget(_articleRow);
}

void QuizConfigView::chooseArticleAt(int index)
{
    // The box can report no entry as -1, and the check before the cast keeps that from becoming a
    // huge index.
    if (index >= 0 && size_t(index) < _articleIds.size()) {
        Q_EMIT articleChosen(_articleIds[size_t(index)]);
    }
}

// Can be called as often as the owner likes: everything shown is derived again from the state, and
// no signal of this view is sent.
void QuizConfigView::setState(const State& state)
{
    for (size_t i = 0; i < _countChips.size(); ++i) {
        _countChips[i]->setSelected(offeredCounts()[i] == state.count);
    }
    for (size_t i = 0; i < _typeChips.size(); ++i) {
        const QuestionType type = allQuestionTypes()[i];
        _typeChips[i]->setSelected(std::find(state.types.begin(), state.types.end(), type) != state.types.end());
    }

    // Clearing, filling and selecting below would otherwise send the box's index signals, as if
    // something had been picked.
    const QSignalBlocker blocker(_articleBox);
    // The entries are rebuilt only when the chapters differ, so an ordinary refresh leaves the
    // box's list alone.
    if (state.articleIds != _articleIds) {
        _articleIds = state.articleIds;
        _articleBox->clear();
        for (const qint64 id : _articleIds) {
            _articleBox->addItem(kQuizArticleEntry + QString::number(id));
        }
    }
    // Without a choice the first chapter is shown, the same one QuizPage::generate falls back to.
    // With chapters 11, 12 and 15, a choice of 12 gives index 1; a choice that is not in the list,
    // or an empty list, gives -1, which selects nothing.
    const auto chosen = state.chosenArticleId
        ? std::find(_articleIds.begin(), _articleIds.end(), *state.chosenArticleId)
        : _articleIds.begin();
    _articleBox->setCurrentIndex(chosen == _articleIds.end() ? -1 : int(chosen - _articleIds.begin()));
    _articleRow->setVisible(_articleIds.size() >= 2);

    _start->setEnabled(!state.busy);
    _start->setText(state.busy ? kQuizPreparing : kQuizStart);
}

} // namespace kestrine
