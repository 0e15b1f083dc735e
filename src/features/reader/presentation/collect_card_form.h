#pragma once

#include <QWidget>

class QComboBox;
class QPlainTextEdit;

namespace kestrine {

// The body of "收藏词句": the quote, the kind of card and the learner's explanation.
class CollectCardForm final : public QWidget {
    Q_OBJECT
public:
    static const QString kAnswerLabel;

    CollectCardForm(const QString& quote, const QString& kind, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CollectCardForm)

    // "word" (a word or short phrase) or "sentence" (a quote with white space inside).
    static QString proposedKind(const QString& quote);

    QString kind() const;
    QString answer() const;
    QComboBox* kindBox() const { return _kind; }
    QPlainTextEdit* answerField() const { return _answer; }

private:
    QComboBox* _kind = nullptr;
    QPlainTextEdit* _answer = nullptr;
};

} // namespace kestrine
