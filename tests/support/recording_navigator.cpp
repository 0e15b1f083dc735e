/*
 * Pushes return at once with no result; pages without a location are kept, while `showsPages` is
 * set, as a stack that pop() closes from the top.
 */
#include "support/recording_navigator.h"

#include "core/navigation/page_context.h"

namespace kestrine::test {

QCoro::Task<std::optional<std::any>> RecordingNavigator::push(const QString& location, std::any extra)
{
    pushes.emplace_back(location, std::move(extra));
    co_return std::nullopt;
}

void RecordingNavigator::pop(std::optional<std::any>)
{
    ++pops;
    if (!pages.empty()) {
        // Null once the page was destroyed elsewhere; its entry still goes, so one pop takes one
        // entry.
        if (pages.back()) {
            pages.back()->deleteLater();
        }
        pages.pop_back();
    }
}

QCoro::Task<std::optional<std::any>> RecordingNavigator::pushView(PageViewBuilder builder, const QWidget*)
{
    ++views;
    if (!showsPages) {
        co_return std::nullopt;
    }
    QWidget* page = builder(PageContext { nullptr, this, nullptr });
    page->resize(800, 600);
    page->show();
    pages.emplace_back(page);
    co_return std::nullopt;
}

} // namespace kestrine::test
