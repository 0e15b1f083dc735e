#pragma once

#include <QPushButton>

namespace kestrine {

class BusySpinner;

// The wide brand-coloured button of the sign-in cards: its label with a forward arrow, or a white
// spinner while the request runs. Disabled, it keeps the brand colour at 65 % opacity.
class AuthSubmitButton final : public QPushButton {
    Q_OBJECT
public:
    explicit AuthSubmitButton(const QString& label, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AuthSubmitButton)

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _label;
    bool _busy = false;
    BusySpinner* _spinner;
};

} // namespace kestrine
