#pragma once

#include "features/study/domain/quiz_models.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrine {

class QuizFeedbackCard;
class QuizOptionTile;

// One question being answered: a header, the stem in a card, one lettered tile per option and,
// once the verdict is in, the feedback card with a button to go on. The quiz and the wrong-question
// review share it with their own verdict texts.
class QuizQuestionView final : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString rightVerdict;
        QString wrongVerdict;
        bool withSource = false;
    };

    explicit QuizQuestionView(Texts texts, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QuizQuestionView)

    // A new question: its tiles are made afresh, untouched.
    void setQuestion(const QString& header, const QString& stem, const QStringList& options);
    // The state of the answer: the chosen option, the verdict once it is in, whether options may be
    // tapped, and the label of the button shown below the verdict.
    void setAnswer(std::optional<int> chosen, const std::optional<AnswerResult>& result, bool tappable,
        const QString& continueLabel);

    QString header() const;
    QString stem() const;
    const QList<QuizOptionTile*>& tiles() const { return _tiles; }
    // Null while no verdict is in.
    QuizFeedbackCard* feedback() const;
    QPushButton* continueButton() const { return _continue; }

Q_SIGNALS:
    void optionTapped(int index);
    void continueClicked();

private:
    QLabel* _header = nullptr;
    QLabel* _stem = nullptr;
    QVBoxLayout* _options = nullptr;
    QList<QuizOptionTile*> _tiles;
    QuizFeedbackCard* _feedback = nullptr;
    QPushButton* _continue = nullptr;
};

} // namespace kestrine
