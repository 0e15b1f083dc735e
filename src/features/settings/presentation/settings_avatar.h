#pragma once

#include <QWidget>

namespace kestrine {

class AvatarCircle;

// The learner's avatar on the settings page: a 64-pixel circle on a pale accent ground with a
// small camera badge at its lower right; a click asks for a new picture unless it is blocked.
class SettingsAvatar final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsAvatar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsAvatar)

    AvatarCircle* circle() const { return _circle; }
    void setBlocked(bool blocked);
    bool isBlocked() const { return _blocked; }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AvatarCircle* _circle = nullptr;
    bool _blocked = false;
};

} // namespace kestrine
