/*
 * Shows how a quiz went from two counts, the right answers and the total. setScore turns them into
 * one share and feeds it to both the text line and the bar, each rounding it to its own precision.
 * The button only passes its click on as a signal, so starting over is up to the listener.
 */
#include "features/quiz/presentation/quiz_result_view.h"

#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "core/text/text_util.h"
#include "features/quiz/presentation/quiz_style.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrine {

namespace {

const QString kQuizDone = QStringLiteral("测验完成");
// The % after %1 has no digit behind it, so arg leaves it in place as a plain percent sign.
const QString kQuizScore = QStringLiteral("正确率：%1%（%2 / %3）");
const QString kQuizWrongBookNote = QStringLiteral("错题已自动进入「错题本」，可在复习中心二次刷题巩固。");
const QString kQuizAgain = QStringLiteral("再测一次");

// The bar's steps: fine enough that any share of up to a few hundred questions shows.
constexpr int kQuizBarSteps = 1000;

// HexArgb writes #AARRGGBB, a form Qt style sheets read, so a translucent colour keeps its alpha.
QString quizColor(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

QuizResultView::QuizResultView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quizResultView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(textLabel(kQuizDone, AppTypography::Role::HeadlineSmall, QuizStyle::bodyText(), this));
    _score = textLabel(QString(), AppTypography::Role::TitleMedium, QuizStyle::bodyText(), this);
    _score->setObjectName(QStringLiteral("quizScore"));
    column->addWidget(_score);

    _bar = new QProgressBar(this);
    _bar->setObjectName(QStringLiteral("quizScoreBar"));
    _bar->setRange(0, kQuizBarSteps);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(4);
    _bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                            .arg(quizColor(QuizStyle::track()), quizColor(QuizStyle::accent())));
    column->addWidget(_bar);

    column->addWidget(textLabel(kQuizWrongBookNote, AppTypography::Role::BodyMedium, QuizStyle::secondaryText(), this));
    _again = new QPushButton(kQuizAgain, this);
    _again->setObjectName(QStringLiteral("quizAgainButton"));
    setButtonVariant(_again, ButtonVariant::Filled);
    connect(_again, &QPushButton::clicked, this, &QuizResultView::againClicked);
    column->addWidget(_again, 0, Qt::AlignLeft);
}

double QuizResultView::share(int correct, int total)
{
    // The guard keeps a quiz without questions from dividing by zero. The casts come before the
    // division: 3 / 5 in whole numbers would be 0 instead of 0.6.
    return total <= 0 ? 0.0 : double(correct) / double(total);
}

QString QuizResultView::scoreLine(int correct, int total)
{
    // Each arg fills the lowest marker still left, so the order must be percentage, right answers,
    // total: 2 of 3 gives 67, 2 and 3.
    return kQuizScore.arg(text::toFixed(share(correct, total) * 100, 0)).arg(correct).arg(total);
}

void QuizResultView::setScore(int correct, int total)
{
    _score->setText(scoreLine(correct, total));
    // Rounded rather than cut off: 2 of 3 is 666.67 steps and sets the bar to 667, where a bare
    // int cast would give 666.
    _bar->setValue(int(std::lround(share(correct, total) * kQuizBarSteps)));
}

QString QuizResultView::scoreText() const
{
    return _score->text();
}

} // namespace kestrine
