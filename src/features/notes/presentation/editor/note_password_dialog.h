#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace kestrine {

// The password dialog of an encrypted note: closes with the password on "解密" (only when the
// field is not empty), with nothing on "取消".
class NotePasswordDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotePasswordDialog)

public:
    explicit NotePasswordDialog(QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    QPushButton* confirmButton() const { return _confirm; }
    QPushButton* cancelButton() const { return _cancel; }

private:
    void confirm();

    QLineEdit* _field;
    QPushButton* _confirm;
    QPushButton* _cancel;
};

} // namespace kestrine
