#pragma once

#include "core/navigation/page_context.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestrine {

// A handle on a navigator that exists only while the navigator is on screen. Dialogs that belong
// to no page (the login prompt, the start-up update check) are shown in its current context.
class NavigatorKey final {
public:
    explicit NavigatorKey(QString debugLabel)
        : _debugLabel(std::move(debugLabel))
    {
    }
    NavigatorKey(const NavigatorKey&) = delete;
    NavigatorKey& operator=(const NavigatorKey&) = delete;

    const QString& debugLabel() const { return _debugLabel; }

    // The navigator's context, or none while no navigator holds this key.
    std::optional<PageContext> currentContext() const
    {
        if (!_navigator) {
            return std::nullopt;
        }
        return _context;
    }
    QWidget* currentWidget() const { return _navigator; }

    void attach(QWidget* navigator, const PageContext& context)
    {
        _navigator = navigator;
        _context = context;
    }
    void detach(const QWidget* navigator)
    {
        if (_navigator == navigator) {
            _navigator = nullptr;
            _context = {};
        }
    }

private:
    QString _debugLabel;
    QPointer<QWidget> _navigator;
    PageContext _context;
};

} // namespace kestrine
