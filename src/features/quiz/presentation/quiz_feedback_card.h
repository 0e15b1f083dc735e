#pragma once

#include "core/design_system/widgets/app_card.h"
#include "features/study/domain/quiz_models.h"

class QLabel;
class QVBoxLayout;

namespace kestrine {

// The verdict on one answer: a card in the right or wrong colour with the verdict, the correct
// answer, the explanation and, where asked for, the source sentence.
class QuizFeedbackCard final : public AppCard {
    Q_OBJECT
public:
    // The verdicts for a right and a wrong answer; `withSource` adds the source sentence.
    QuizFeedbackCard(QString rightVerdict, QString wrongVerdict, bool withSource, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QuizFeedbackCard)

    // The lines under the verdict: "正确答案：" when the result has an answer text, "解析：" and
    // (with the source) "原文：" when present and not empty.
    static QStringList detailLines(const AnswerResult& result, bool withSource);

    void setResult(const AnswerResult& result);
    QString verdict() const;
    QStringList lines() const;

private:
    QString _rightVerdict;
    QString _wrongVerdict;
    bool _withSource;
    QLabel* _verdict = nullptr;
    QVBoxLayout* _column = nullptr;
    QList<QLabel*> _lines;
};

} // namespace kestrine
