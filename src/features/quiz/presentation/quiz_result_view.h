#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrine {

// The end of a quiz: the share of right answers as a line and a bar, the note about the
// wrong-question book, and the button that starts over.
class QuizResultView final : public QWidget {
    Q_OBJECT
public:
    explicit QuizResultView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QuizResultView)

    // The share of right answers, 0 for no questions.
    static double share(int correct, int total);
    // "正确率：60%（3 / 5）": the percentage without decimals, halves rounded away from zero.
    static QString scoreLine(int correct, int total);

    void setScore(int correct, int total);

    QString scoreText() const;
    QProgressBar* bar() const { return _bar; }
    QPushButton* againButton() const { return _again; }

Q_SIGNALS:
    void againClicked();

private:
    QLabel* _score = nullptr;
    QProgressBar* _bar = nullptr;
    QPushButton* _again = nullptr;
};

} // namespace kestrine
