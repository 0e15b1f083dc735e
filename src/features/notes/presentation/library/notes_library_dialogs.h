#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace kestrine {

class OverlayHost;

// One text field of a form dialog of the notes screens.
struct NotesDialogField {
    QString label;
    QString text;
};

// A small form dialog: a title, one or more labelled fields (the first focused), "取消" and a
// confirming button. Closes with the fields' texts on the confirming button (and on Enter in the
// first field when `enterConfirms`), with nothing on "取消".
class NotesFieldsDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesFieldsDialog)

public:
    NotesFieldsDialog(const QString& title, std::vector<NotesDialogField> fields, const QString& confirmLabel,
        bool enterConfirms, QWidget* parent = nullptr);

    QLineEdit* field(int index) const { return _fields.at(size_t(index)); }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }

private:
    void confirm();

    std::vector<QLineEdit*> _fields;
    QPushButton* _confirm = nullptr;
    QPushButton* _cancel = nullptr;
};

// Shows the form; the texts as typed, or none when cancelled or dismissed (a tap outside dismisses).
QCoro::Task<std::optional<QStringList>> askNotesFields(
    OverlayHost& host, QString title, std::vector<NotesDialogField> fields, QString confirmLabel, bool enterConfirms);

// A confirmation with "取消" and the red `confirmLabel`; true only on the latter (a tap outside is no).
QCoro::Task<bool> askNotesConfirm(OverlayHost& host, QString title, QString message, QString confirmLabel);

} // namespace kestrine
