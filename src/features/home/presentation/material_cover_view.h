#pragma once

#include "features/home/domain/material_cover.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kestrine {

class MaterialLocalService;
class NetworkImageLoader;
class NetworkImageView;

// The cover area of a material card: the picture cropped to fill it, or the placeholder (an open
// book and "书籍" on the warm tint, an article and "文章" on the cool one). Local files are checked
// to lie inside the covers folder and decoded on a worker; web pictures come through the loader
// without the session token. Nothing waits on the UI thread.
class MaterialCoverView final : public QWidget {
    Q_OBJECT
public:
    MaterialCoverView(bool book, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialCoverView)

    // Local covers are checked through `store`, web ones come through `loader`.
    void setSource(const MaterialCoverSource& source, std::shared_ptr<NetworkImageLoader> loader,
        std::shared_ptr<MaterialLocalService> store);
    bool hasImage() const;
    QString placeholderLabel() const;

Q_SIGNALS:
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> loadLocal(MaterialCoverSource source, std::shared_ptr<NetworkImageLoader> loader,
        std::shared_ptr<MaterialLocalService> store);

    bool _book;
    NetworkImageView* _image = nullptr;
};

} // namespace kestrine
