#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kestrine {

class Navigator;

// The bar at the top of a full-screen page: a back button while the navigator can go back, the
// title, and action buttons at the end.
class PageAppBar final : public QWidget {
    Q_OBJECT
public:
    PageAppBar(const QString& title, Navigator* navigator, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PageAppBar)

    static constexpr int kHeight = 56;

    QLabel* titleLabel() const { return _title; }
    void setTitle(const QString& title);
    QToolButton* backButton() const { return _back; }
    // An icon button at the end of the bar.
    QToolButton* addAction(char16_t glyph, const QString& tooltip);

private:
    QHBoxLayout* _layout = nullptr;
    QToolButton* _back = nullptr;
    QLabel* _title = nullptr;
};

} // namespace kestrine
