#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kestrine {

// The note of a word: its title, a text field of up to six visible lines holding the current note,
// "取消" and "保存". "保存" closes the dialog with the field's text (a QString); "取消" with none.
class VocabularyNoteDialog final : public QWidget {
    Q_OBJECT
public:
    VocabularyNoteDialog(const QString& word, const QString& note, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyNoteDialog)

    static const QString kTitleSuffix;
    static const QString kHint;

    QPlainTextEdit* field() const { return _field; }
    QPushButton* cancelButton() const { return _cancel; }
    QPushButton* saveButton() const { return _save; }

private:
    QPlainTextEdit* _field = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace kestrine
