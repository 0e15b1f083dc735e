/*
 * Turns the result of an answer into a coloured card with a verdict and some lines of detail.
 * setResult picks the ground and the verdict, gets the texts from detailLines and makes one label
 * for each. The verdict label lives as long as the card, while the detail labels are replaced with
 * each result, and lines() reads back what they show.
 */
#include "features/quiz/presentation/quiz_feedback_card.h"

#include "core/design_system/widgets/text_label.h"
#include "features/quiz/presentation/quiz_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kQuizAnswerPrefix = QStringLiteral("正确答案：");
const QString kQuizExplanationPrefix = QStringLiteral("解析：");
const QString kQuizSourcePrefix = QStringLiteral("原文：");

// Treats a missing text and an empty one alike, so that no prefix stands alone on a line.
bool quizFilled(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

QuizFeedbackCard::QuizFeedbackCard(QString rightVerdict, QString wrongVerdict, bool withSource, QWidget* parent)
    : AppCard(parent)
    , _rightVerdict(std::move(rightVerdict))
    , _wrongVerdict(std::move(wrongVerdict))
    , _withSource(withSource)
{
    setObjectName(QStringLiteral("quizFeedbackCard"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(8);
    _verdict = textLabel(QString(), AppTypography::Role::TitleMedium, QuizStyle::bodyText(), this);
    _verdict->setObjectName(QStringLiteral("quizVerdict"));
    _column->addWidget(_verdict);
}

// Needs no card, so the texts can be worked out without any widget. A result with an answer text,
// an empty explanation and a source sentence gives two lines with `withSource` and one without.
QStringList QuizFeedbackCard::detailLines(const AnswerResult& result, bool withSource)
{
    QStringList lines;
    if (result.correctAnswerText) {
        lines << kQuizAnswerPrefix + *result.correctAnswerText;
    }
    if (quizFilled(result.explanation)) {
        lines << kQuizExplanationPrefix + *result.explanation;
    }
    if (withSource && quizFilled(result.sourceSentence)) {
        lines << kQuizSourcePrefix + *result.sourceSentence;
    }
    return lines;
}

void QuizFeedbackCard::setResult(const AnswerResult& result)
{
    setBackground(result.correct ? QuizStyle::rightGround() : QuizStyle::wrongGround());
    _verdict->setText(result.correct ? _rightVerdict : _wrongVerdict);
    // Deleting a label also takes it out of the layout. The list is cleared at once, because
    // lines() would otherwise read deleted labels.
    qDeleteAll(_lines);
    _lines.clear();
    for (const QString& line : detailLines(result, _withSource)) {
        QLabel* label = textLabel(line, AppTypography::Role::BodyMedium, QuizStyle::bodyText(), this);
        label->setObjectName(QStringLiteral("quizFeedbackLine"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        _column->addWidget(label);
        _lines << label;
    }
}

QString QuizFeedbackCard::verdict() const
{
    return _verdict->text();
}

QStringList QuizFeedbackCard::lines() const
{
    QStringList texts;
    for (const QLabel* label : _lines) {
        texts << label->text();
    }
    return texts;
}

} // namespace kestrine
