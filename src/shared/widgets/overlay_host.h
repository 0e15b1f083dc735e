#pragma once

#include "shared/widgets/pending_result.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace kestrine {

class Clock;
class ModalLayer;
class SnackBar;

struct DialogOptions {
    // A tap on the barrier (or Escape) closes the dialog with no result.
    bool barrierDismissible = true;
};

struct BottomSheetOptions {
    bool isDismissible = true;
    // The radius of the sheet's top corners; none keeps the theme's.
    std::optional<int> cornerRadius;
};

struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

struct SnackBarOptions {
    // How long the bar stays; none keeps it until it is dismissed or the next bar replaces it.
    std::optional<std::chrono::milliseconds> duration { std::chrono::milliseconds(4000) };
    std::optional<SnackBarAction> action;
    // The bar's ground; none keeps the theme's (warnings and errors of some screens are coloured).
    std::optional<QColor> background;
};

// The one layer above the pages of the main window where dialogs, bottom sheets and snack bars
// appear. It covers its parent (the router's output); modal entries stack, later ones on top, and
// their results are awaited. Everything it shows is a child widget of the window, so a grab of the
// window includes it.
class OverlayHost final : public QWidget {
    Q_OBJECT
public:
    OverlayHost(std::shared_ptr<Clock> clock, QWidget* parent);
    ~OverlayHost() override;
    Q_DISABLE_COPY_MOVE(OverlayHost)

    // The host that serves `widget`: the nearest one found on the way up its parents.
    static OverlayHost* of(const QWidget* widget);

    // Shows `content` centred on a dialog surface above a barrier. Resolves with what close() was
    // given, or none when dismissed. The host takes ownership of `content`.
    QCoro::Task<std::optional<std::any>> showDialog(QWidget* content, DialogOptions options = {});
    template <class T> QCoro::Task<std::optional<T>> showDialogFor(QWidget* content, DialogOptions options = {})
    {
        co_return resultAs<T>(co_await showDialog(content, options));
    }

    // Shows `content` on a sheet rising from the bottom edge; resolves like showDialog.
    QCoro::Task<std::optional<std::any>> showBottomSheet(QWidget* content, BottomSheetOptions options = {});
    template <class T>
    QCoro::Task<std::optional<T>> showBottomSheetFor(QWidget* content, BottomSheetOptions options = {})
    {
        co_return resultAs<T>(co_await showBottomSheet(content, options));
    }

    // Queues a snack bar at the bottom edge; each one stays for its duration, then the next shows. A
    // bar without a duration gives way at once to the next one.
    void showSnackBar(const QString& text, SnackBarOptions options = {});
    void hideCurrentSnackBar();
    // Removes the snack bar on screen and every one still queued.
    void clearSnackBars();

    // Closes the dialog or sheet that holds `content` with `result`; false when none holds it.
    static bool close(const QWidget* content, std::optional<std::any> result = std::nullopt);
    // Closes the topmost dialog or sheet; false when none is open.
    bool closeTop(std::optional<std::any> result = std::nullopt);

    int modalCount() const { return int(_modals.size()); }
    // The content of the topmost dialog or sheet, or null.
    QWidget* topModalContent() const;
    // The snack bar on screen, or null.
    QWidget* currentSnackBar() const;
    QString currentSnackBarText() const;

    // Space at the bottom that snack bars keep clear (the bottom tab bar).
    void setBottomInset(int inset);

Q_SIGNALS:
    void modalsChanged();
    void snackBarChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool _trappingFocus = false;
    friend class ModalLayer;
    struct QueuedSnackBar {
        QString text;
        SnackBarOptions options;
    };

    QCoro::Task<std::optional<std::any>> showModal(ModalLayer* layer);
    void removeModal(ModalLayer* layer);
    void showNextSnackBar();
    QCoro::Task<> expireSnackBar(QPointer<SnackBar> bar, std::chrono::milliseconds duration);
    void layoutSnackBar();
    void updateCoverage();

    std::shared_ptr<Clock> _clock;
    std::vector<ModalLayer*> _modals;
    std::deque<QueuedSnackBar> _snackQueue;
    QPointer<SnackBar> _snackBar;
    // The bar on screen has no duration: the next one replaces it.
    bool _snackBarUntilReplaced = false;
    int _bottomInset = 0;
};

} // namespace kestrine
