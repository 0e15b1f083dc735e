#pragma once

#include "features/notes/presentation/widgets/note_image_painting.h"

#include <QWidget>

namespace kestrine {

// A styled picture at the widget's width (the style sheet's preview).
class NoteImageContentWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteImageContentWidget)

public:
    explicit NoteImageContentWidget(QWidget* parent = nullptr);

    void setStyle(const NoteImageStyle& style);
    void setPicture(const NoteImagePicture& picture);
    // The tallest the widget grows; a taller picture is scaled down to fit.
    void setMaximumContentHeight(int height) { _maxHeight = height; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoteImageStyle _style;
    NoteImagePicture _picture;
    int _maxHeight = 240;
};

} // namespace kestrine
