#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace kestrine {

// A scrolling column of limited width, centred in the space it has, with the page's padding.
// Content goes into column(); its end is held up by a stretch, so short content stays at the top.
class CenteredScrollColumn final : public QScrollArea {
    Q_OBJECT
public:
    explicit CenteredScrollColumn(int maxWidth, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CenteredScrollColumn)

    static constexpr int kPadding = 16;

    QWidget* content() const { return _content; }
    QVBoxLayout* column() const { return _column; }

private:
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
};

} // namespace kestrine
