#pragma once

#include "shared/widgets/overlay_host.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace kestrine {

// A form dialog whose save runs asynchronously: while it runs both buttons are disabled and the
// save button reads "保存中…"; a failed save keeps the dialog open with the form as the learner left
// it and its message below the form. Closes with true after a successful save.
class EditDialog final : public QWidget {
    Q_OBJECT
public:
    // Builds the form; called once, when the dialog is built.
    using BodyBuilder = std::function<QWidget*(EditDialog& dialog)>;
    // Completes normally on success; an ArgumentError carries the sentence the learner should see.
    using SaveAction = std::function<QCoro::Task<>()>;

    static const QString kCancelLabel;
    static const QString kSaveLabel;
    static const QString kSavingLabel;
    static const QString kSaveFailedMessage;

    // The dialog owns `controllers` (the objects holding the form's input) from now on and deletes
    // each of them when it closes.
    EditDialog(QString title, BodyBuilder bodyBuilder, SaveAction onSave, std::vector<QObject*> controllers = {},
        QWidget* parent = nullptr);
    ~EditDialog() override;
    Q_DISABLE_COPY_MOVE(EditDialog)

    // Shows `dialog` on `host` (which takes it): true after a successful save, none when cancelled
    // or dismissed.
    static QCoro::Task<std::optional<bool>> open(OverlayHost& host, EditDialog* dialog, DialogOptions options = {});

    bool isSaving() const { return _saving; }
    const std::optional<QString>& error() const { return _error; }
    QWidget* body() const { return _body; }
    QPushButton* cancelButton() const { return _cancelButton; }
    QPushButton* saveButton() const { return _saveButton; }
    QLabel* errorLabel() const { return _errorLabel; }

private:
    void startSave();
    QCoro::Task<> save();
    void refresh();

    SaveAction _onSave;
    std::vector<QPointer<QObject>> _controllers;
    QWidget* _body = nullptr;
    QLabel* _errorLabel = nullptr;
    QPushButton* _cancelButton = nullptr;
    QPushButton* _saveButton = nullptr;
    bool _saving = false;
    std::optional<QString> _error;
};

} // namespace kestrine
