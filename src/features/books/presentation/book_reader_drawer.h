#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kestrine {

class BookReaderToc;

// The table of contents of a narrow reader: a panel that slides in from the end side over a scrim
// covering the page. A tap on the scrim or a chosen chapter closes it.
class BookReaderDrawer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BookReaderDrawer)

public:
    // Covers `page` and follows its size; hidden until opened.
    explicit BookReaderDrawer(QWidget* page);

    BookReaderToc* toc() const { return _toc; }
    bool isOpen() const { return _open; }
    void open();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place(double shown);

    BookReaderToc* _toc = nullptr;
    QWidget* _panel = nullptr;
    QVariantAnimation* _slide = nullptr;
    bool _open = false;
    double _shown = 0;
};

} // namespace kestrine
