#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/study/domain/study_models.h"
#include "shared/held_work/held_work.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kestrine {

class LinearProgressBar;

// Brings a text into a notebook as a new learning document: fetched from a web page, read from a
// file or pasted, then proof-read (title and text) and saved with its draft chapters; the study
// page of the new document replaces this one. Nothing is analysed here. What one learner typed or
// brought in goes from the page when another uses the application, kept as the first one's draft
// (`HeldWork`) and offered back when they open the page again (the notebook stays the first one's,
// so the other's saves are refused).
class ImportPage final : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<ImportedText>()>;

    ImportPage(QString notebookId, PageContext context, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImportPage)

    const QString& notebookId() const { return _notebookId; }
    bool isBusy() const { return _busy; }
    // The error line, empty while none is shown.
    QString errorText() const { return _errorText.value_or(QString()); }
    const QString& sourceKind() const { return _kind; }
    QLineEdit* urlField() const { return _urlField; }
    QLineEdit* titleField() const { return _titleField; }
    QPlainTextEdit* textField() const { return _textField; }
    QLabel* chapterCountLabel() const { return _countLabel; }
    QPushButton* fetchButton() const { return _fetchButton; }
    QPushButton* fileButton() const { return _fileButton; }
    QPushButton* saveButton() const { return _saveButton; }
    HeldWork* heldWork() const { return _held; }

private:
    void setupForm(QWidget* form);
    void setupActions(QWidget* form);
    void setupOriginal(QWidget* form);
    void render();
    void updateCount();
    // What the learner typed or brought in and has not saved, for their draft.
    std::optional<Json> heldInput() const;
    void restoreInput(const Json& draft);

    void startFetch();
    void startFile();
    void startSave();
    void openPlainText();
    void openCapture();
    // Another learner: the input of the one before goes.
    void dropInput();
    // `input`: the input generation the load is for; a text that comes for an earlier one is not shown.
    QCoro::Task<> load(Loader loader, QString kind, quint64 input);
    QCoro::Task<> pickFile();
    QCoro::Task<> save();

    QString _notebookId;
    PageContext _context;

    QLineEdit* _urlField = nullptr;
    QList<QPushButton*> _actions;
    QPushButton* _fetchButton = nullptr;
    QPushButton* _fileButton = nullptr;
    LinearProgressBar* _progress = nullptr;
    QLabel* _error = nullptr;
    QLineEdit* _titleField = nullptr;
    QLabel* _titleCounter = nullptr;
    QPlainTextEdit* _textField = nullptr;
    QLabel* _countLabel = nullptr;
    QToolButton* _originalToggle = nullptr;
    QPlainTextEdit* _original = nullptr;
    QPushButton* _saveButton = nullptr;

    std::optional<ImportedText> _imported;
    QString _kind = QStringLiteral("text");
    bool _busy = false;
    std::optional<QString> _errorText;
    // Raised when the input goes for another learner.
    quint64 _input = 0;
    // The input was saved as a document (the page goes to it).
    bool _saved = false;
    LearnerWatcher _learner;
    HeldWork* _held = nullptr;
};

} // namespace kestrine
