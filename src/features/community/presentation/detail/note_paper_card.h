#pragma once

#include <QFrame>

namespace kestrine {

// The card that holds a note's content: warm paper with a red margin line at x = 40 and ruled
// lines every 30 pixels from x = 48, rounded and framed; the content sits right of the margin.
class NotePaperCard final : public QFrame {
    Q_OBJECT
public:
    explicit NotePaperCard(QWidget* content, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NotePaperCard)

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrine
