#pragma once

#include <QWidget>

namespace kestrine {

class BusySpinner;

// The cover over the web material page's body while a page loads: the page background, a
// 36-pixel spinner (turning while the progress is 0, else filled to the progress) and a line of
// text. It takes every click and key, so nothing under it reacts.
class MaterialWebLoadingCover final : public QWidget {
    Q_OBJECT
public:
    explicit MaterialWebLoadingCover(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialWebLoadingCover)

    static constexpr int kIndicatorSize = 36;

    // 0 to 100.
    void setProgress(int percent);
    int progress() const { return _percent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BusySpinner* _spinner;
    QWidget* _ring;
    int _percent = 0;
};

} // namespace kestrine
