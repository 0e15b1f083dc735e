#pragma once

#include "features/study/domain/quiz_models.h"

#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QPushButton;

namespace kestrine {

class QuizChip;

// The choices before a quiz: how many questions, which kinds, from which uploaded chapter, and the
// button that starts the generation. It shows what it is given and reports the learner's choices.
class QuizConfigView final : public QWidget {
    Q_OBJECT
public:
    struct State {
        int count = 5;
        // In the order chosen.
        std::vector<QuestionType> types;
        std::vector<qint64> articleIds;
        std::optional<qint64> chosenArticleId;
        bool busy = false;
    };

    explicit QuizConfigView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QuizConfigView)

    // The question counts on offer.
    static const std::vector<int>& offeredCounts();

    void setState(const State& state);

    const std::vector<QuizChip*>& countChips() const { return _countChips; }
    // In the order of the kinds.
    const std::vector<QuizChip*>& typeChips() const { return _typeChips; }
    // Shown only for two or more uploaded chapters.
    QWidget* articleRow() const { return _articleRow; }
    QComboBox* articleBox() const { return _articleBox; }
    QPushButton* startButton() const { return _start; }

Q_SIGNALS:
    void countChosen(int count);
    void typeToggled(QuestionType type);
    void articleChosen(qint64 articleId);
    void startClicked();

private:
    void setupCounts();
    void setupTypes();
    void setupArticles();
    void chooseArticleAt(int index);

    std::vector<QuizChip*> _countChips;
    std::vector<QuizChip*> _typeChips;
    QWidget* _articleRow = nullptr;
    QComboBox* _articleBox = nullptr;
    QPushButton* _start = nullptr;
    std::vector<qint64> _articleIds;
};

} // namespace kestrine
