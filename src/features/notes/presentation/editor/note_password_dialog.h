#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrine {

class BusySpinner;
class OverlayHost;

// The sentence of a failure as the password dialogs show it: the message of one of our own errors
// (without its type), else the failure's text form.
QString notePasswordFailureText(std::exception_ptr failure);

// A password dialog that runs its work itself: the texts, whether the password must be typed twice,
// and the work, which gets the password as typed. A failure of the work keeps the dialog open with
// its message; success closes it.
struct NotePasswordRequest {
    QString title;
    QString message;
    QString confirmLabel;
    bool requireConfirm = false;
    std::function<QCoro::Task<>(QString password)> onSubmit;
};

// The password dialog of an encrypted note: closes with the password on "解密" (only when the
// field is not empty), with nothing on "取消".
class NotePasswordDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotePasswordDialog)

public:
    explicit NotePasswordDialog(QWidget* parent = nullptr);
    // The dialog of `request`: "取消" closes it with false, a successful submit with true.
    explicit NotePasswordDialog(NotePasswordRequest request, QWidget* parent = nullptr);
    // Shows the dialog of `request` (a tap outside does not close it); true after its work succeeded.
    static QCoro::Task<bool> run(OverlayHost& host, NotePasswordRequest request);

    QLineEdit* field() const { return _field; }
    QLineEdit* confirmField() const { return _confirmField; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }
    QLabel* errorLabel() const { return _errorLabel; }
    bool isBusy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }

private:
    void build(const QString& title, const QString& message, const QString& confirmLabel, bool requireConfirm);
    void confirm();
    void submit();
    QCoro::Task<> runSubmit(QString password);
    void refresh();

    std::optional<NotePasswordRequest> _request;
    QLineEdit* _field = nullptr;
    QLineEdit* _confirmField = nullptr;
    QPushButton* _confirm = nullptr;
    QPushButton* _cancel = nullptr;
    QLabel* _errorLabel = nullptr;
    BusySpinner* _spinner = nullptr;
    bool _busy = false;
    std::optional<QString> _error;
};

} // namespace kestrine
