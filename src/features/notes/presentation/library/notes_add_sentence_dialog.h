#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrine {

// What the learner typed into the add-sentence dialog, as typed.
struct NotesSentenceDraft {
    QString sentence;
    QString remark;
    QString tags;
};

// The content of the dialog that adds a saved sentence: the sentence, a remark and tags. "保存"
// closes it with the draft, "取消" with nothing.
class NotesAddSentenceDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesAddSentenceDialog)

public:
    // 400 px wide, or `width` when the window leaves less room.
    explicit NotesAddSentenceDialog(int width, QWidget* parent = nullptr);

    static constexpr int kWidth = 400;

    QPlainTextEdit* sentenceField() const { return _sentence; }
    QPlainTextEdit* remarkField() const { return _remark; }
    QLineEdit* tagsField() const { return _tags; }
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* saveButton() const { return _save; }

private:
    QPlainTextEdit* _sentence = nullptr;
    QPlainTextEdit* _remark = nullptr;
    QLineEdit* _tags = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace kestrine
