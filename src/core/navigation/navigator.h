#pragma once

#include <QObject>
#include <QString>

class QWidget;

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <optional>

namespace kestrine {

struct PageContext;

// Builds the view of a page shown without a location (a plain full-screen page).
using PageViewBuilder = std::function<QWidget*(const PageContext&)>;

// How a page moves the learner between locations. The application's router implements it; a page
// finds it in its PageContext and builds locations with the builders in locations.h.
class Navigator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Navigator() override = default;
    Q_DISABLE_COPY_MOVE(Navigator)

    // Shows `location` in place of the current pages.
    virtual void go(const QString& location, std::any extra = {}) = 0;
    // Shows `location` above the current page; resolves with what it pops with (none when it goes
    // any other way).
    virtual QCoro::Task<std::optional<std::any>> push(const QString& location, std::any extra = {}) = 0;
    // Shows `location` in place of the topmost page.
    virtual void replace(const QString& location, std::any extra = {}) = 0;
    virtual bool canPop() const = 0;
    // Removes the topmost page; its push resolves with `result`.
    virtual void pop(std::optional<std::any> result = std::nullopt) = 0;
    // Shows a page without a location above the page that holds `from` (in its tab while that tab
    // is shown, else full-screen); resolves with what it pops with.
    virtual QCoro::Task<std::optional<std::any>> pushView(PageViewBuilder builder, const QWidget* from = nullptr) = 0;
    // Shows a page without a location in place of the topmost page, whose push resolves with none.
    virtual void replaceView(PageViewBuilder builder) = 0;

    // push() for a page that answers with a T: none when it popped without one or with another type.
    template <class T> QCoro::Task<std::optional<T>> pushFor(QString location, std::any extra = {})
    {
        QCoro::Task<std::optional<std::any>> pushed = push(location, std::move(extra));
        std::optional<std::any> answer = co_await std::move(pushed);
        if (answer) {
            if (T* typed = std::any_cast<T>(&*answer)) {
                co_return std::move(*typed);
            }
        }
        co_return std::nullopt;
    }
};

} // namespace kestrine
