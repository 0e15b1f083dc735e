#pragma once

#include "app/routing/navigation_shell.h"
#include "app/routing/page_factory.h"

#include <QPointer>
#include <QWidget>

namespace kestrine {

class AppRouter;
class NavigatorKey;
class PageStackView;

// The router's output: the root navigator with its full-screen pages and the tab shell, rebuilt
// from the router's stacks after every navigation.
class RouterView final : public QWidget {
    Q_OBJECT
public:
    RouterView(AppRouter& router, const PageContext& context, NavigatorKey* key, QWidget* parent = nullptr);
    ~RouterView() override;
    Q_DISABLE_COPY_MOVE(RouterView)

    PageStackView* rootStack() const { return _root; }
    // The shell's content and the frame around it, while the shell is in the root stack.
    NavigationShell* navigationShell() const { return _shell; }
    QWidget* shellWidget() const;
    // The page on top, through the shell's current branch; null while nothing is shown.
    const RoutePage* currentPage() const;

private:
    void changed();
    void sync();
    QWidget* buildShell();
    // A page leaves: one a route removes without asking keeps its work first.
    void removing(QWidget* page);

    AppRouter& _router;
    PageFactory _factory;
    NavigatorKey* _key;
    PageStackView* _root;
    QPointer<NavigationShell> _shell;
    bool _syncing = false;
    bool _syncAgain = false;
    // The changes being shown remove pages without asking them.
    bool _withoutAsking = false;
};

} // namespace kestrine
