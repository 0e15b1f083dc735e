#pragma once

#include "core/navigation/navigator.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <utility>
#include <vector>

namespace kestrine::test {

// A navigator that records what it is asked: the locations pushed (with their extras) and the pages
// without a location, which it counts or, while `showsPages`, builds and shows as plain widgets until
// they are popped. Pops nothing else.
class RecordingNavigator final : public Navigator {
public:
    void go(const QString&, std::any = {}) override { }
    QCoro::Task<std::optional<std::any>> push(const QString& location, std::any extra = {}) override;
    void replace(const QString&, std::any = {}) override { }
    bool canPop() const override { return !pages.empty(); }
    void pop(std::optional<std::any> = std::nullopt) override;
    QCoro::Task<std::optional<std::any>> pushView(PageViewBuilder builder, const QWidget* from = nullptr) override;
    void replaceView(PageViewBuilder) override { }

    bool showsPages = false;
    std::vector<std::pair<QString, std::any>> pushes;
    int views = 0;
    std::vector<QPointer<QWidget>> pages;
    int pops = 0;
};

} // namespace kestrine::test
