#pragma once

#include <QWidget>

#include <optional>

class QPushButton;

namespace kestrine {

// The bubble's menu, shown on a bottom sheet: "随手拍", then a row to pick a picture from the
// gallery and a row to open today's log, enabled only when there is one. A row closes the sheet
// with its choice.
class ShootBubbleMenu final : public QWidget {
    Q_OBJECT
public:
    enum class Choice { gallery, todayLog };

    ShootBubbleMenu(bool hasTodayLog, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ShootBubbleMenu)

    QPushButton* galleryRow() const { return _gallery; }
    QPushButton* logRow() const { return _log; }

private:
    QPushButton* _gallery = nullptr;
    QPushButton* _log = nullptr;
};

} // namespace kestrine
