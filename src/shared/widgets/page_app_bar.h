#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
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
    // The back button; hidden while there is nowhere to go back to.
    QToolButton* backButton() const { return _back; }
    // An icon button at the end of the bar.
    QToolButton* addAction(char16_t glyph, const QString& tooltip);
    // An icon button after the back button, before the title.
    QToolButton* addLeadingAction(char16_t glyph, const QString& tooltip);
    // Any other widget at the end of the bar (a button with a label, for one); the bar takes it.
    void addWidget(QWidget* widget);
    // Makes the back button run `handler` instead of leaving the page, and shows it even where the
    // navigator cannot go back (a page with views of its own, one inside the other). An empty
    // handler brings the usual back button back.
    void setBackHandler(std::function<void()> handler);

private:
    void goBack();
    void updateBack();

    QHBoxLayout* _layout = nullptr;
    QToolButton* _back = nullptr;
    QSpacerItem* _leadingGap = nullptr;
    QLabel* _title = nullptr;
    QPointer<Navigator> _navigator;
    bool _canPop = false;
    std::function<void()> _backHandler;
};

} // namespace kestrine
