/*
 * Lays out one question and shows whatever answer state its page hands over, keeping only the
 * widgets and no answer of its own. A page calls setQuestion first, which replaces the texts and
 * the option tiles, then setAnswer each time the state changes, which updates those tiles and
 * reveals the feedback and the button. Taps travel the other way as signals, and the page decides
 * what they lead to.
 */
#include "features/quiz/presentation/quiz_question_view.h"

#include "core/design_system/widgets/app_card.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "features/quiz/presentation/quiz_feedback_card.h"
#include "features/quiz/presentation/quiz_option_tile.h"
#include "features/quiz/presentation/quiz_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

QuizQuestionView::QuizQuestionView(Texts texts, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quizQuestionView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _header = textLabel(QString(), AppTypography::Role::TitleSmall, QuizStyle::secondaryText(), this);
    _header->setObjectName(QStringLiteral("quizQuestionHeader"));
    column->addWidget(_header);

    auto* stemCard = new AppCard(this);
    auto* stemBox = new QVBoxLayout(stemCard);
    stemBox->setContentsMargins(16, 16, 16, 16);
    _stem = textLabel(QString(), AppTypography::Role::TitleLarge, QuizStyle::bodyText(), stemCard);
    _stem->setObjectName(QStringLiteral("quizStem"));
    _stem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stemBox->addWidget(_stem);
    column->addWidget(stemCard);

    _options = new QVBoxLayout();
    _options->setSpacing(8);
    column->addLayout(_options);

    _feedback = new QuizFeedbackCard(texts.rightVerdict, texts.wrongVerdict, texts.withSource, this);
    _feedback->hide();
    column->addWidget(_feedback);

    _continue = new QPushButton(this);
    _continue->setObjectName(QStringLiteral("quizContinueButton"));
    setButtonVariant(_continue, ButtonVariant::Filled);
    _continue->hide();
    connect(_continue, &QPushButton::clicked, this, &QuizQuestionView::continueClicked);
    column->addWidget(_continue, 0, Qt::AlignLeft);
}

void QuizQuestionView::setQuestion(const QString& header, const QString& stem, const QStringList& options)
{
    _header->setText(header);
    _stem->setText(stem);
    // Deleting a tile also takes it out of the layout and ends its connections. The list is
    // cleared right after, because its pointers dangle from then on.
    qDeleteAll(_tiles);
    _tiles.clear();
    for (int i = 0; i < options.size(); ++i) {
        auto* tile = new QuizOptionTile(i, options[i], this);
        connect(tile, &TappableCard::tapped, this, [this, i] { Q_EMIT optionTapped(i); });
        _options->addWidget(tile);
        _tiles << tile;
    }
    // The previous question's verdict would otherwise stay up under the new stem until the next
    // setAnswer.
    _feedback->hide();
    _continue->hide();
}

void QuizQuestionView::setAnswer(
    std::optional<int> chosen, const std::optional<AnswerResult>& result, bool tappable, const QString& continueLabel)
{
    const bool revealed = result.has_value();
    // Empty in two cases: no verdict yet, or a verdict that does not name the right option.
    const std::optional<qint64> correctIndex = result ? result->correctAnswerIndex : std::nullopt;
    for (QuizOptionTile* tile : _tiles) {
        // An empty chosen equals no index, so no tile counts as chosen; with 2, only the tile with
        // index 2 does. Once the verdict is in, no tile is tappable, whatever the caller passes.
        tile->setState(chosen == tile->index(), revealed, correctIndex, tappable && !revealed);
    }
    if (result) {
        _feedback->setResult(*result);
    }
    _feedback->setVisible(revealed);
    _continue->setText(continueLabel);
    _continue->setVisible(revealed);
}

QString QuizQuestionView::header() const
{
    return _header->text();
}

QString QuizQuestionView::stem() const
{
    return _stem->text();
}

QuizFeedbackCard* QuizQuestionView::feedback() const
{
    // isVisibleTo asks about the card relative to this view, so the result holds even while the
    // view itself is not on screen, where isVisible would be false.
    return _feedback->isVisibleTo(this) ? _feedback : nullptr;
}

} // namespace kestrine
