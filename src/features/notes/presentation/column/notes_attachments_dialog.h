#pragma once

#include "features/notes/presentation/column/notes_column_target.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrine {

class BusySpinner;

// "上传附件": files chosen by the learner become attachments of the note that was open when the
// dialog opened: copied into its attachment folder with local rows (local learner, or a note whose
// account no longer holds the session), or uploaded to its service article with synced rows (the
// account of the learner who opened the dialog, while it holds the session and the note is its own
// or nobody's; the ids the service gives are stored only while it still holds). Rows always carry
// that note's id and article id, so the attachments tab shows them whatever is open by then.
class NotesAttachmentsDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesAttachmentsDialog)

public:
    NotesAttachmentsDialog(NotesOpenNote* openNote, NotesColumnTarget target, bool local, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    const QStringList& chosenFiles() const { return _files; }
    void addFiles(const QStringList& paths);
    void removeFile(int index);
    QPushButton* uploadButton() const { return _upload; }
    QLabel* errorLabel() const { return _error; }
    bool isUploading() const { return _uploading; }

    QCoro::Task<> chooseFiles();
    QCoro::Task<> attach();

private:
    void refresh();
    void setError(const std::optional<QString>& error);

    QPointer<NotesOpenNote> _openNote;
    NotesColumnTarget _target;
    bool _local;
    // The learner who opened the dialog: the upload is that learner's work.
    AccountGuard _learner;
    bool _uploading = false;
    QStringList _files;
    QPushButton* _choose;
    QWidget* _list;
    QVBoxLayout* _listLayout;
    QLabel* _error;
    QPushButton* _upload;
    BusySpinner* _spinner;
};

// The toolbar's "附件": refuses a locked note up front, asks for a saved note, else shows the dialog.
QCoro::Task<> notesShowAttachmentDialog(QPointer<NotesOpenNote> openNote, QPointer<QWidget> anchor);

} // namespace kestrine
