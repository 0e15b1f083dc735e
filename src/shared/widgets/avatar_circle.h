#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class NetworkImageLoader;

// A person's round picture: an image cropped to cover the circle, or a person icon on the
// circle's ground when there is none, while one loads, and when it cannot be loaded.
class AvatarCircle final : public QWidget {
    Q_OBJECT
public:
    AvatarCircle(int diameter, QColor ground, QColor iconColor, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AvatarCircle)

    // Shows `image`; a null image shows the icon. Ends a load under way.
    void setImage(QImage image);
    // Shows the picture at `url` once `loader` has it (at once when it has it in memory). The same
    // address again keeps what is shown; another one replaces the load under way.
    void showAddress(std::shared_ptr<NetworkImageLoader> loader, QString url);
    // The icon, and no address.
    void showPlaceholder();

    bool hasImage() const { return !_image.isNull(); }
    const QString& address() const { return _address; }

Q_SIGNALS:
    void loadFailed(const QString& url, const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> load(std::shared_ptr<NetworkImageLoader> loader, QString url, int generation);

    QColor _ground;
    QColor _iconColor;
    QImage _image;
    QString _address;
    int _generation = 0;
};

} // namespace kestrine
