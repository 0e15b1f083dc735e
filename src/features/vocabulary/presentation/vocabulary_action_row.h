#pragma once

#include <QWidget>

class QToolButton;

namespace kestrine {

struct VocabularyItem;

enum class VocabularyAction { Speak, Source, Note, Graph, Delete };

// The five actions of a word, the same in both views: speak, source note, note, graph, delete.
class VocabularyActionRow final : public QWidget {
    Q_OBJECT
public:
    explicit VocabularyActionRow(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(VocabularyActionRow)

    // Fills the source and note icons (filled when the word has a source article, a note).
    void setItem(const VocabularyItem& item);

    QToolButton* speakButton() const { return _speak; }
    QToolButton* sourceButton() const { return _source; }
    QToolButton* noteButton() const { return _note; }
    QToolButton* graphButton() const { return _graph; }
    QToolButton* deleteButton() const { return _delete; }
    bool sourceFilled() const { return _sourceFilled; }
    bool noteFilled() const { return _noteFilled; }
    QToolButton* button(VocabularyAction action) const;

Q_SIGNALS:
    void speakPressed();
    void sourcePressed();
    void notePressed();
    void graphPressed();
    void deletePressed();
    // Any of the five.
    void actionPressed(VocabularyAction action);

private:
    QToolButton* addButton(char16_t glyph, const QString& tooltip);

    QToolButton* _speak = nullptr;
    QToolButton* _source = nullptr;
    QToolButton* _note = nullptr;
    QToolButton* _graph = nullptr;
    QToolButton* _delete = nullptr;
    bool _sourceFilled = false;
    bool _noteFilled = false;
};

} // namespace kestrine
