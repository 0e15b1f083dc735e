#pragma once

#include "app/login_expired_prompt.h"
#include "app/startup_update_check.h"
#include "core/navigation/page_context.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace kestrine {

class AppRouter;
class FrameCallbacks;
class OverlayHost;
class ProviderContainer;
class RouterView;

// The root view: it watches the router provider and shows the router's output (the root navigator
// with the shell, the full-screen pages and the overlay host for dialogs, sheets and snack bars)
// through the application's builder hook, in the light theme, titled "Kestrine 澄笺".
class VellumixApp final : public QWidget {
    Q_OBJECT
public:
    static const QString kTitle;
    // How long an end nobody answers waits for the pages to keep what they hold: a store that never
    // answers must not keep the program from ending.
    static constexpr std::chrono::seconds kKeepBeforeEndLimit { 10 };

    explicit VellumixApp(ProviderContainer& container, QWidget* parent = nullptr);
    ~VellumixApp() override;
    Q_DISABLE_COPY_MOVE(VellumixApp)

    ProviderContainer& container() const { return _container; }
    AppRouter& router() const { return *_router; }
    OverlayHost* overlays() const { return _overlays; }
    RouterView* routerView() const { return _routerView; }
    PageContext context() const;

    // Runs `callback` once after the next frame of this view has been drawn.
    void afterNextFrame(std::function<void()> callback);
    // Runs `callback` once after the first frame of the first page past the splash (which shows
    // while the session is restored): work that page does not show waits for it.
    void afterFirstPage(std::function<void()> callback);

    LoginExpiredPrompt* loginPrompt() const;
    StartupUpdateCheck* startupUpdateCheck() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The desktop's system back (Alt+Left, the back key, the mouse's back button).
    void systemBack();
    // Whether a close of the window may go through now; false when a page refused (it runs its own
    // routine) or the notes must be written (or asked about) first, which closes it afterwards.
    bool closeAllowed();
    QCoro::Task<> closeOnceNotesAreWritten();
    // An end nobody answers: the guarded pages keep what they hold, then the window closes.
    QCoro::Task<> closeOnceKept();
    // Closes the window past the checks above, once they are settled.
    void closeConfirmed();
    // An end nobody answers: the notes' unwritten texts go to the recovery folder.
    void keepUnwrittenNotes();
    // Whether no book import runs any more; otherwise stops them and closes once they have ended.
    bool importsEnded();
    QCoro::Task<> closeOnceImportsEnd();

    ProviderContainer& _container;
    std::shared_ptr<AppRouter> _router;
    OverlayHost* _overlays = nullptr;
    RouterView* _routerView = nullptr;
    FrameCallbacks* _frameCallbacks = nullptr;
    QPointer<LoginExpiredPrompt> _loginPrompt;
    QPointer<StartupUpdateCheck> _startupUpdateCheck;
    QPointer<QWidget> _watchedWindow;
    // The notes are being written (or asked about) before the window closes.
    bool _closingAfterNotes = false;
    // The close that routine makes once the notes let it.
    bool _closeConfirmed = false;
    // The pages keep what they hold before an end nobody answers; a close meanwhile waits for it.
    bool _keepingBeforeEnd = false;
    // The book imports are told to stop before the window closes, and have (or their time is up).
    bool _stoppingImports = false;
    bool _importsSettled = false;
};

} // namespace kestrine
