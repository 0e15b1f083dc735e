/*
 * Offers Qt widgets through handles, window classes and procedures, with rectangles in physical
 * pixels. A class name is registered with a procedure; createWindow builds a frame for it, and the
 * frame's events come back through dispatch to that procedure. Adopted widgets have no procedure
 * and get defaultProcedure. These calls meet in the _windows table, whose entry goes when the
 * window is destroyed or its widget deleted; a handle without an entry is then ignored or answered
 * with an empty value.
 */
#include "qt_window_system.h"

#include "app_theme_setting.h"
#include "program_icon.h"
#include "qt_top_level_frame.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <climits>
#include <vector>

namespace kestrine::runner {

namespace {

// The distance is the horizontal gap plus the vertical one, and 0 on the screen itself. The first
// screen wins a tie, and the result is null when there are no screens.
QScreen* screenNearest(QPoint physical)
{
    QScreen* nearest = nullptr;
    long best = LONG_MAX;
    for (QScreen* screen : QGuiApplication::screens()) {
        // Qt keeps a screen's origin in physical pixels and scales only its size.
        const QRect logical = screen->geometry();
        // A screen at (1920, 0) with a logical size of 1280x720 and ratio 1.5 covers x from 1920
        // to 3839, so a point at x = 4000 is 161 away from it.
        const QRect native(logical.topLeft(), logical.size() * screen->devicePixelRatio());
        const long dx = physical.x() < native.left() ? native.left() - physical.x()
            : physical.x() > native.right()          ? physical.x() - native.right()
                                                     : 0;
        const long dy = physical.y() < native.top() ? native.top() - physical.y()
            : physical.y() > native.bottom()        ? physical.y() - native.bottom()
                                                    : 0;
        if (dx + dy < best) {
            best = dx + dy;
            nearest = screen;
        }
    }
    return nearest;
}

// Position and size are divided and rounded separately: at ratio 1.5, left 150 and width 1200
// become 100 and 800.
QRect toLogical(const WindowRect& physical, qreal ratio)
{
    return QRect(qRound(physical.left / ratio), qRound(physical.top / ratio), qRound(physical.width() / ratio),
        qRound(physical.height() / ratio));
}

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    // The 0 asks the server to create the atom if it does not exist yet.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, name.size(), name.constData());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    // xcb leaves the reply for the caller to free; a null reply is harmless here.
    free(reply);
    return result;
}

// Window managers that draw title bars for GTK read the variant from this property.
void setX11ThemeVariant(QWidget* window, bool dark)
{
    // Null when Qt does not run on X11, in which case there is no connection to use.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    const xcb_atom_t variant = atom(connection, QByteArrayLiteral("_GTK_THEME_VARIANT"));
    const xcb_atom_t utf8 = atom(connection, QByteArrayLiteral("UTF8_STRING"));
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) {
        return;
    }
    const QByteArray value = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    // Format 8 means single bytes, so the length is the byte count of the text.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), variant, utf8, 8,
        value.size(), value.constData());
    // xcb buffers its requests; without the flush the change could stay unsent.
    xcb_flush(connection);
}

} // namespace

QtWindowSystem::QtWindowSystem(QObject* parent)
    : QObject(parent)
{
    // The loop ends when a window posts its quit, never because the last window went away.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

QtWindowSystem::~QtWindowSystem()
{
    // Frames left open are this system's to delete; adopted widgets belong to whoever made them.
    std::vector<QPointer<QWidget>> frames;
    // Collected first, because deleting a frame erases its entry through the destroyed signal and
    // would upset a loop over the table. The QPointers cover a frame that goes together with
    // another.
    for (const auto& [handle, window] : _windows) {
        if (window.procedure) {
            frames.push_back(window.widget);
        }
    }
    // Emptied before the deletes, so events from dying frames no longer reach a procedure.
    _windows.clear();
    for (const QPointer<QWidget>& frame : frames) {
        delete frame.data();
    }
}

WindowHandle QtWindowSystem::insert(QWidget* widget, WindowProcedure procedure)
{
    const std::uintptr_t id = _nextHandle++;
    _windows[id] = Window { widget, procedure, nullptr };
    // Covers widgets deleted by their owner, as QtViewController does with its view.
    connect(widget, &QObject::destroyed, this, [this, id] { _windows.erase(id); });
    return WindowHandle { id };
}

const QtWindowSystem::Window* QtWindowSystem::find(WindowHandle window) const
{
    // The returned pointer leads into the table and holds only until the entry is erased.
    const auto it = _windows.find(window.value);
    return it == _windows.end() || !it->second.widget ? nullptr : &it->second;
}

WindowHandle QtWindowSystem::adopt(QWidget* widget)
{
    // The null procedure also tells the destructor that this widget is not its own to delete.
    return widget ? insert(widget, nullptr) : WindowHandle {};
}

QWidget* QtWindowSystem::widget(WindowHandle window) const
{
    const Window* entry = find(window);
    return entry ? entry->widget.data() : nullptr;
}

MessageResult QtWindowSystem::dispatch(WindowHandle window, const WindowMessage& message)
{
    const Window* entry = find(window);
    if (!entry) {
        return 0;
    }
    if (!entry->procedure) {
        return defaultProcedure(window, message);
    }
    // The procedure may destroy the window and with it this entry, so the entry must not be used
    // after the call.
    return entry->procedure(*this, window, message);
}

bool QtWindowSystem::registerClass(const QString& className, WindowProcedure procedure)
{
    // A name already taken is refused, and the first procedure stays in place.
    if (className.isEmpty() || !procedure || _classes.contains(className)) {
        return false;
    }
    _classes.insert(className, procedure);
    return true;
}

void QtWindowSystem::unregisterClass(const QString& className)
{
    // Windows already made keep their own copy of the procedure and go on working.
    _classes.remove(className);
}

int QtWindowSystem::dpiForMonitorNearest(QPoint physical) const
{
    const QScreen* screen = screenNearest(physical);
    // A ratio of 1 stands for 96 dpi, so 1.5 gives 144; without a screen the answer is 96.
    return screen ? qRound(screen->devicePixelRatio() * 96) : 96;
}

WindowHandle QtWindowSystem::createWindow(
    const QString& className, const QString& title, const WindowRect& physical, void* creationParameter)
{
    const WindowProcedure procedure = _classes.value(className);
    if (!procedure) {
        return {};
    }
    // The new frame is not on its screen yet, so the ratio comes from the screen nearest to the
    // requested top left corner.
    const QScreen* screen = screenNearest(QPoint(physical.left, physical.top));
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    auto* frame = new QtTopLevelFrame(*this);
    frame->setWindowTitle(title);
    // Every window of the class carries the program's icon.
    frame->setWindowIcon(programIcon());
    frame->setGeometry(toLogical(physical, ratio));
    const WindowHandle window = insert(frame, procedure);
    // Set after the geometry and before the create message, so nonClientCreate is the first
    // message the procedure receives. The window stays hidden until showNormal.
    frame->setHandle(window);
    WindowMessage create { MessageKind::nonClientCreate };
    create.creationParameter = creationParameter;
    dispatch(window, create);
    return window;
}

void QtWindowSystem::destroyWindow(WindowHandle window)
{
    if (!find(window)) {
        return;
    }
    dispatch(window, WindowMessage { MessageKind::destroy });
    // Looked up only after the dispatch, since the procedure may have removed the entry while it
    // handled the message.
    const auto it = _windows.find(window.value);
    if (it == _windows.end()) {
        return;
    }
    const QPointer<QWidget> widget = it->second.widget;
    // Erased before the widget is hidden, so events caused by hiding find no window to go to.
    _windows.erase(it);
    if (widget) {
        widget->hide();
        // It may be in the middle of delivering the event that led here.
        widget->deleteLater();
    }
}

void QtWindowSystem::setUserData(WindowHandle window, void* data)
{
    const auto it = _windows.find(window.value);
    if (it != _windows.end()) {
        it->second.userData = data;
    }
}

void* QtWindowSystem::userData(WindowHandle window) const
{
    const Window* entry = find(window);
    return entry ? entry->userData : nullptr;
}

MessageResult QtWindowSystem::defaultProcedure(WindowHandle window, const WindowMessage& message)
{
    if (message.kind == MessageKind::close) {
        destroyWindow(window);
    }
    return 0;
}

WindowRect QtWindowSystem::clientArea(WindowHandle window) const
{
    const QWidget* target = widget(window);
    if (!target) {
        return {};
    }
    const qreal ratio = target->devicePixelRatioF();
    return WindowRect { 0, 0, qRound(target->width() * ratio), qRound(target->height() * ratio) };
}

void QtWindowSystem::setParent(WindowHandle child, WindowHandle parent)
{
    QWidget* content = widget(child);
    if (!content) {
        return;
    }
    // An unknown parent handle gives a null parent, which makes the content a top-level widget.
    content->setParent(widget(parent));
    // Re-parenting hides a widget; it shows again together with its new parent.
    content->setVisible(true);
}

void QtWindowSystem::moveWindow(WindowHandle window, const WindowRect& physical, bool repaint)
{
    QWidget* target = widget(window);
    if (!target) {
        return;
    }
    // Qt reads the position of a child relative to its parent, and that of a top-level window
    // relative to the desktop.
    target->setGeometry(toLogical(physical, target->devicePixelRatioF()));
    if (repaint) {
        target->update();
    }
}

void QtWindowSystem::setFocus(WindowHandle window)
{
    QWidget* target = widget(window);
    if (!target) {
        return;
    }
    // Qt keeps each window's focused widget across activation; a widget of the application inside
    // the content (a text field, say) keeps the focus instead of losing it to the bare view.
    const QWidget* focused = target->window()->focusWidget();
    if (focused && (focused == target || target->isAncestorOf(focused))) {
        return;
    }
    target->setFocus(Qt::ActiveWindowFocusReason);
}

bool QtWindowSystem::showNormal(WindowHandle window)
{
    QWidget* target = widget(window);
    if (!target) {
        return false;
    }
    // The result tells whether the window was visible before, not whether showing it worked; false
    // also stands for an unknown handle.
    const bool wasVisible = target->isVisible();
    target->showNormal();
    // Emitted only on the change from hidden to visible, not when a visible window is shown again.
    if (!wasVisible && target->isVisible()) {
        Q_EMIT windowShown(target);
    }
    return wasVisible;
}

std::optional<quint32> QtWindowSystem::appsUseLightTheme() const
{
    return AppThemeSetting::read();
}

void QtWindowSystem::setDarkTitleBar(WindowHandle window, bool dark)
{
    QWidget* target = widget(window);
    if (!target) {
        return;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        setX11ThemeVariant(target, dark);
    }
}

void QtWindowSystem::postQuit(int exitCode)
{
    // Kept as well, because QCoreApplication::exit has no effect while no event loop runs.
    _quitCode = exitCode;
    QCoreApplication::exit(exitCode);
}

int QtWindowSystem::runMessageLoop()
{
    // A quit posted before the loop began ends it here; exec would otherwise wait for one that has
    // already passed. The exchange also clears the code, so it counts once.
    if (const std::optional<int> posted = std::exchange(_quitCode, std::nullopt)) {
        return *posted;
    }
    const int exitCode = QApplication::exec();
    // A quit during exec leaves its code behind, and the next call would return at once if it
    // stayed.
    _quitCode.reset();
    return exitCode;
}

} // namespace kestrine::runner
