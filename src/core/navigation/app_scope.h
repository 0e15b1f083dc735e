#pragma once

#include "core/navigation/page_context.h"

#include <QObject>

class QWidget;

namespace kestrine {

// Attaches a page context to a widget, so that everything inside it finds the context with
// PageContext::of(). The root view carries one; a test can attach one to any widget.
class AppScope final : public QObject {
    Q_OBJECT
public:
    AppScope(const PageContext& context, QWidget* owner);
    Q_DISABLE_COPY_MOVE(AppScope)

    const PageContext& context() const { return _context; }
    void setContext(const PageContext& context) { _context = context; }

private:
    PageContext _context;
};

} // namespace kestrine
