#pragma once

#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/overlay_host.h"

#include <QWidget>

#include <any>
#include <vector>

class QPushButton;

namespace kestrine {

// One button of an alert dialog and the result the dialog closes with when it is pressed.
struct AlertAction {
    QString label;
    ButtonVariant variant = ButtonVariant::Text;
    std::any result;
};

// The content of a plain alert dialog: a title, a text and a row of buttons at the end.
class AlertDialog final : public QWidget {
    Q_OBJECT
public:
    AlertDialog(
        const QString& title, const QString& message, std::vector<AlertAction> actions, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AlertDialog)

    QPushButton* button(int index) const { return _buttons.at(size_t(index)); }

private:
    std::vector<AlertAction> _actions;
    std::vector<QPushButton*> _buttons;
};

// Shows an alert dialog on `host` and resolves with the pressed action's result (none when dismissed).
QCoro::Task<std::optional<std::any>> showAlertDialog(OverlayHost& host, const QString& title, const QString& message,
    std::vector<AlertAction> actions, DialogOptions options = {});

} // namespace kestrine
