#pragma once

#include <QWidget>

#include <vector>

class QStackedLayout;

namespace kestrine {

class AppRouter;
class PageFactory;
class PageStackView;
struct RouterStack;

// The content of the tab shell: one navigator per branch, only the current one shown, each keeping
// its pages while another is shown. It knows the current branch and switches branches through the
// router.
class NavigationShell final : public QWidget {
    Q_OBJECT
public:
    NavigationShell(AppRouter& router, const PageFactory& factory, int branchCount, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NavigationShell)

    int currentIndex() const { return _currentIndex; }
    int branchCount() const { return int(_branches.size()); }
    PageStackView* branch(int index) const { return _branches.at(size_t(index)); }

    // Shows branch `index`; with `initialLocation` the branch starts again from its first location.
    void goBranch(int index, bool initialLocation = false);

    // Follows the router's branch stacks.
    void sync(const RouterStack& stack);

Q_SIGNALS:
    void currentIndexChanged(int index);

private:
    AppRouter& _router;
    QStackedLayout* _layout;
    std::vector<PageStackView*> _branches;
    int _currentIndex = -1;
};

} // namespace kestrine
