#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrine {

class BusySpinner;

// Covers a locked note (and the view's buttons): the surface colour, taking every pointer event,
// with a centred card that asks for the password.
class NoteLockedOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteLockedOverlay)

public:
    explicit NoteLockedOverlay(QWidget* parent = nullptr);

    void setDecrypting(bool decrypting);
    QPushButton* unlockButton() const { return _unlock; }

Q_SIGNALS:
    void unlockRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPushButton* _unlock;
    BusySpinner* _spinner;
};

} // namespace kestrine
