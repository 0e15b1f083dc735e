#pragma once

#include <QImage>
#include <QWidget>

class QToolButton;

namespace kestrine {

// The cover box of the publish page, as wide as the page and 140 high: without a cover an icon and
// "点击选择封面图", with one the picture cropped to fill the box and a small round button that
// removes it. A tap on the box asks for a picture. While the cover uploads, neither responds.
class NotePublishCover final : public QWidget {
    Q_OBJECT
public:
    explicit NotePublishCover(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NotePublishCover)

    // Whether a cover is chosen, and its picture (null while it is read or when it does not decode).
    void setCover(bool chosen, const QImage& image = QImage());
    bool hasCover() const { return _chosen; }
    // Blocks the box and the remove button (during an upload).
    void setLocked(bool locked);
    bool isLocked() const { return _locked; }

    QToolButton* removeButton() const { return _remove; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void pickRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRemoveButton();

    bool _chosen = false;
    bool _locked = false;
    QImage _image;
    QToolButton* _remove = nullptr;
};

} // namespace kestrine
