#pragma once

#include <QLoggingCategory>
#include <QWidget>

#include <memory>

namespace kestrine {

// The settings page's log: the avatar's decisions only (debug, off by default); never a password
// or key.
Q_DECLARE_LOGGING_CATEGORY(lcSettingsPage)

class NetworkImageView;
class NetworkImageLoader;

// The learner's avatar on the settings page: a 64-pixel circle on a pale accent ground with a
// small camera badge at its lower right; a click asks for a new picture unless it is blocked.
class SettingsAvatar final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsAvatar(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsAvatar)

    NetworkImageView* circle() const { return _circle; }

    // A picked picture that is not saved yet.
    void showPicked(const QImage& image, const QString& fileName);
    // The stored avatar, loaded from `resolved` (the address of the service's `raw` path).
    void showStored(const QString& raw, const QString& resolved, std::shared_ptr<NetworkImageLoader> loader);
    // The person icon: there is no stored avatar.
    void showNone(const QString& raw);
    void setBlocked(bool blocked);
    bool isBlocked() const { return _blocked; }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void noteLoadEnd();

    NetworkImageView* _circle = nullptr;
    bool _blocked = false;
};

} // namespace kestrine
