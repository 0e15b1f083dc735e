#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrine {

class BusySpinner;
class ToggleSwitch;

// The dark panel under the photo preview's picture: the switch that records the place, the place
// field with its locate button (a spinner while a lookup runs), "放弃" and "加入今日", and
// "新建独立随手拍笔记". It shows what the page tells it and reports the learner's actions.
class ShootPreviewPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ShootPreviewPanel(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootPreviewPanel)

    ToggleSwitch* recordSwitch() const { return _switch; }
    QLabel* subtitle() const { return _subtitle; }
    QLineEdit* placeField() const { return _place; }
    QToolButton* locateButton() const { return _locate; }
    BusySpinner* spinner() const { return _spinner; }
    QPushButton* discardButton() const { return _discard; }
    QPushButton* addTodayButton() const { return _addToday; }
    QPushButton* singleButton() const { return _single; }

    // The switch and the place row; turning it off empties the field.
    void setRecordLocation(bool on);
    void setLocating(bool locating);
    void setSaving(bool saving);

Q_SIGNALS:
    void recordLocationToggled(bool on);
    void locateClicked();
    void discardClicked();
    void addTodayClicked();
    void singleClicked();

private:
    void updateLocateTooltip();

    ToggleSwitch* _switch = nullptr;
    QLabel* _subtitle = nullptr;
    QWidget* _placeRow = nullptr;
    QLineEdit* _place = nullptr;
    QToolButton* _locate = nullptr;
    BusySpinner* _spinner = nullptr;
    QPushButton* _discard = nullptr;
    QPushButton* _addToday = nullptr;
    QPushButton* _single = nullptr;
};

} // namespace kestrine
