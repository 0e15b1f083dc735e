/*
 * Lays out an answer option as a letter circle beside its text and colours the card once the
 * answer is revealed. The owner passes the whole situation to setState, which sets whether the
 * tile can be tapped and lets groundFor choose the colour. groundFor is static and depends only on
 * its arguments, so the colour rule stands apart from the widget.
 */
#include "features/quiz/presentation/quiz_option_tile.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/text_label.h"
#include "features/quiz/presentation/quiz_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kestrine {

namespace {

constexpr int kQuizLetterSize = 40;

// The option's letter in a filled circle.
class QuizLetterCircle final : public QWidget {
public:
    QuizLetterCircle(QString letter, QWidget* parent)
        : QWidget(parent)
        , _letter(std::move(letter))
    {
        setFixedSize(kQuizLetterSize, kQuizLetterSize);
        setFont(AppTypography::font(AppTypography::Role::TitleMedium));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuizStyle::letterGround());
        painter.drawEllipse(rect());
        painter.setPen(QuizStyle::letterText());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, _letter);
    }

private:
    QString _letter;
};

} // namespace

QuizOptionTile::QuizOptionTile(int index, const QString& text, QWidget* parent)
    : TappableCard(parent)
    , _index(index)
{
    setObjectName(QStringLiteral("quizOptionTile"));
    // A new tile takes no taps until its owner allows them through setState.
    setTappable(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 24, 8);
    row->setSpacing(16);
    row->addWidget(new QuizLetterCircle(letter(index), this), 0, Qt::AlignVCenter);
    _text = textLabel(text, AppTypography::Role::BodyLarge, QuizStyle::bodyText(), this);
    _text->setObjectName(QStringLiteral("quizOptionText"));
    row->addWidget(_text, 1);
    setMinimumHeight(56);
}

QString QuizOptionTile::letter(int index)
{
    // Index 0 gives 65, "A", and index 25 gives 90, "Z"; beyond that the characters are no longer
    // letters.
    return QString(QChar(char16_t(65 + index)));
}

std::optional<QColor> QuizOptionTile::groundFor(
    int index, bool selected, bool revealed, std::optional<qint64> correctIndex)
{
    // The right option is tested first, so a right choice gets the right ground and not the wrong
    // one. If option 2 is correct and 0 was chosen, tile 2 turns right, tile 0 wrong, and the
    // others keep their own colour. Before the reveal no tile is coloured.
    const bool isCorrect = correctIndex && *correctIndex == index;
    if (revealed && isCorrect) {
        return QuizStyle::rightGround();
    }
    if (revealed && selected) {
        return QuizStyle::wrongGround();
    }
    return std::nullopt;
}

QString QuizOptionTile::text() const
{
    return _text->text();
}

void QuizOptionTile::setState(bool selected, bool revealed, std::optional<qint64> correctIndex, bool tappable)
{
    setTappable(tappable);
    _ground = groundFor(_index, selected, revealed, correctIndex);
    // An invalid QColor stands for no ground of its own, so a colour from an earlier state does
    // not stay behind.
    setBackground(_ground.value_or(QColor()));
}

} // namespace kestrine
