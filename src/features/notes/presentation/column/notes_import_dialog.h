#pragma once

#include "core/session/learner_watcher.h"
#include "features/notes/presentation/column/notes_column_target.h"
#include "shared/held_work/held_work.h"

#include <QByteArray>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace kestrine {

class BusySpinner;
class ProviderContainer;

// "导入内容": the text of a local file (.docx, .pdf, .txt, .md, .markdown) or of a web page,
// appended to the note that was open when the dialog opened, after a blank line. A note opened
// meanwhile never gets it. The import is the learner's its watcher told it of: when another learner
// uses the application, a file or an address waiting in it is kept as the first one's draft
// (`HeldWork`), offered back when they open the dialog on the same note, and the dialog closes.
class NotesImportDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesImportDialog)

public:
    NotesImportDialog(NotesOpenNote* openNote, NotesColumnTarget target, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    bool isUrlMode() const { return _urlMode; }
    void setUrlMode(bool url);
    QLineEdit* urlField() const { return _url; }
    QLabel* errorLabel() const { return _error; }
    QPushButton* fileBox() const { return _fileBox; }
    QPushButton* importButton() const { return _import; }
    QPushButton* fileChip() const { return _fileChip; }
    QPushButton* urlChip() const { return _urlChip; }
    bool isBusy() const { return _busy; }
    // The chosen file as the picker gave it.
    void setFile(const QString& name, std::optional<QByteArray> bytes);

    QCoro::Task<> chooseFile();
    QCoro::Task<> runImport();
    HeldWork* heldWork() const { return _held; }

private:
    void learnerChanged();
    std::optional<Json> heldSource() const;
    void restoreSource(const Json& draft);
    void setBusy(bool busy);
    void setError(const std::optional<QString>& error);
    void refresh();

    QPointer<NotesOpenNote> _openNote;
    NotesColumnTarget _target;
    LearnerWatcher _learner;
    HeldWork* _held = nullptr;
    bool _urlMode = false;
    bool _busy = false;
    std::optional<QString> _fileName;
    std::optional<QByteArray> _fileBytes;
    QPushButton* _fileChip;
    QPushButton* _urlChip;
    QStackedWidget* _source;
    QLineEdit* _url;
    QPushButton* _fileBox;
    QLabel* _fileLabel;
    QLabel* _error;
    QPushButton* _import;
    BusySpinner* _spinner;
};

// The toolbar's "导入": refuses a locked note up front, else shows the dialog.
QCoro::Task<> notesShowImportDialog(QPointer<NotesOpenNote> openNote, QPointer<QWidget> anchor);

// Appends `text` to the target's note after a blank line (the text alone into an empty note) and
// schedules its save; false when the note is no longer open or refuses writes.
bool notesAppendToNote(NotesOpenNote* openNote, const NotesColumnTarget& target, const QString& text);

} // namespace kestrine
