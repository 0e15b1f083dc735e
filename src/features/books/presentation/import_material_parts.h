#pragma once

#include <QImage>
#include <QPushButton>
#include <QWidget>

namespace kestrine {

// A choice of the import dialog: a segment (green border and tint when selected) or a source tab
// (white text on green when selected); grey when not selected, greyed and not tappable when disabled.
class MaterialChoiceButton final : public QPushButton {
    Q_OBJECT
public:
    enum class Look { Segment, Tab };

    MaterialChoiceButton(char16_t glyph, const QString& text, Look look, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialChoiceButton)

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    char16_t _glyph;
    Look _look;
    bool _selected = false;
};

// The 105 by 140 cover box: the picture cropped to fill it with the badge "替换封面", or without one
// a book or globe icon, "书籍封面" or "文章封面" and the badge "上传封面". A click asks for a cover.
class MaterialCoverBox final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 105;
    static constexpr int kHeight = 140;

    explicit MaterialCoverBox(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialCoverBox)

    void setImage(const QImage& image);
    bool hasImage() const { return !_image.isNull(); }
    void setBook(bool book);
    QString badgeText() const;
    QString placeholderText() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage _image;
    bool _book = true;
};

} // namespace kestrine
