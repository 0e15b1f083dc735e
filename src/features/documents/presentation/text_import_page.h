#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "shared/held_work/held_work.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrine {

// Paste an English text with a title into a notebook and start reading it at once. What one learner
// typed goes from the page when another uses the application, kept as the first one's draft
// (`HeldWork`) and offered back when they open the page again (the notebook stays the first one's,
// so the other's saves are refused).
class TextImportPage final : public QWidget {
    Q_OBJECT
public:
    TextImportPage(QString notebookId, PageContext context, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TextImportPage)

    const QString& notebookId() const { return _notebookId; }
    QLineEdit* titleField() const { return _titleField; }
    QPlainTextEdit* bodyField() const { return _bodyField; }
    QPushButton* saveButton() const { return _saveButton; }
    bool isSaving() const { return _saving; }
    HeldWork* heldWork() const { return _held; }

private:
    void setupForm(QWidget* form);
    void startSave();
    QCoro::Task<> save();
    void setSaving(bool saving);
    void showSnackBar(const QString& text);
    // Another learner: the input of the one before goes.
    void dropInput();
    // What the learner typed and has not saved, for their draft.
    std::optional<Json> heldInput() const;
    void restoreInput(const Json& draft);

    QString _notebookId;
    PageContext _context;
    QLineEdit* _titleField = nullptr;
    QLabel* _titleCounter = nullptr;
    QPlainTextEdit* _bodyField = nullptr;
    QPushButton* _saveButton = nullptr;
    bool _saving = false;
    // Raised when the input goes for another learner.
    quint64 _input = 0;
    // The input was saved as a document (the page goes to it).
    bool _saved = false;
    LearnerWatcher _learner;
    HeldWork* _held = nullptr;
};

} // namespace kestrine
