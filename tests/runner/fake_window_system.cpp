/*
 * Keeps windows as records in a map keyed by handle value and delivers a message by calling the
 * record's procedure directly, so its effects are complete when send returns. A class must be
 * registered before createWindow can find its procedure. Creation stores the record and then sends
 * nonClientCreate; destruction sends destroy and then erases the record. Calls that change or read
 * a record tolerate an unknown handle.
 */
#include "runner/fake_window_system.h"

namespace kestrine::runner::test {

WindowHandle FakeWindowSystem::addChildWindow(WindowRect rect)
{
    const WindowHandle handle { _next++ };
    // Without a procedure, send answers 0 for this window and topLevel passes over it.
    windows[handle.value] = Window { nullptr, nullptr, {}, rect, {}, true, {} };
    return handle;
}

MessageResult FakeWindowSystem::send(WindowHandle handle, const WindowMessage& message)
{
    Window* target = window(handle);
    if (!target || !target->procedure) {
        return 0;
    }
    // The procedure may destroy its own window, as close does through defaultProcedure, so target
    // must not be used after this call.
    return target->procedure(*this, handle, message);
}

FakeWindowSystem::Window* FakeWindowSystem::window(WindowHandle handle)
{
    const auto it = windows.find(handle.value);
    return it == windows.end() ? nullptr : &it->second;
}

WindowHandle FakeWindowSystem::topLevel() const
{
    for (const auto& [id, entry] : windows) {
        if (entry.procedure) {
            return WindowHandle { id };
        }
    }
    return {};
}

bool FakeWindowSystem::registerClass(const QString& className, WindowProcedure procedure)
{
    registeredClasses << className;
    _classes[className] = procedure;
    return true;
}

void FakeWindowSystem::unregisterClass(const QString& className)
{
    ++unregisterCount;
    _classes.erase(className);
}

WindowHandle FakeWindowSystem::createWindow(
    const QString& className, const QString& title, const WindowRect& physical, void* creationParameter)
{
    const auto procedure = _classes.find(className);
    if (procedure == _classes.end()) {
        return {};
    }
    const WindowHandle handle { _next++ };
    // The record has to be in the map before the message goes out: send looks it up there, and so
    // does setUserData if the procedure calls it.
    windows[handle.value] = Window { procedure->second, nullptr, title, physical, {}, false, {} };
    WindowMessage create(MessageKind::nonClientCreate);
    create.creationParameter = creationParameter;
    send(handle, create);
    return handle;
}

void FakeWindowSystem::destroyWindow(WindowHandle handle)
{
    if (!window(handle)) {
        return;
    }
    // The record still exists while the procedure handles destroy, so its userData can be read
    // there.
    send(handle, WindowMessage(MessageKind::destroy));
    windows.erase(handle.value);
    destroyed.push_back(handle);
}

void FakeWindowSystem::setUserData(WindowHandle handle, void* data)
{
    if (Window* target = window(handle)) {
        target->userData = data;
    }
}

void* FakeWindowSystem::userData(WindowHandle handle) const
{
    const auto it = windows.find(handle.value);
    return it == windows.end() ? nullptr : it->second.userData;
}

MessageResult FakeWindowSystem::defaultProcedure(WindowHandle handle, const WindowMessage& message)
{
    defaultHandled.push_back(message.kind);
    if (message.kind == MessageKind::close) {
        destroyWindow(handle);
    }
    return 0;
}

WindowRect FakeWindowSystem::clientArea(WindowHandle handle) const
{
    const auto it = windows.find(handle.value);
    if (it == windows.end()) {
        return {};
    }
    // The size of the window with its origin at zero; no frame is taken off.
    return WindowRect { 0, 0, it->second.rect.width(), it->second.rect.height() };
}

void FakeWindowSystem::setParent(WindowHandle child, WindowHandle parent)
{
    if (Window* target = window(child)) {
        target->parent = parent;
    }
}

void FakeWindowSystem::moveWindow(WindowHandle handle, const WindowRect& physical, bool)
{
    if (Window* target = window(handle)) {
        target->rect = physical;
    }
}

bool FakeWindowSystem::showNormal(WindowHandle handle)
{
    Window* target = window(handle);
    if (!target) {
        return false;
    }
    const bool was = target->visible;
    target->visible = true;
    // False on the first call after createWindow, true on the next.
    return was;
}

void FakeWindowSystem::setDarkTitleBar(WindowHandle handle, bool dark)
{
    if (Window* target = window(handle)) {
        target->darkTitleBar = dark;
    }
}

int FakeWindowSystem::runMessageLoop()
{
    if (!postedQuit && loop) {
        loop(*this);
    }
    // -1 means that no quit was posted, whether the loop script ran or was not set.
    return postedQuit.value_or(-1);
}

} // namespace kestrine::runner::test
