#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace kestrine {

class MaterialListView;
class MaterialTabItem;
class MaterialTabPager;

// The material centre: the header with "导入素材", the two tabs (the service's public library and
// the learner's own materials) under one selected category, and, each time it starts for a signed-in
// learner and each time another signed-in learner comes to it (the shell keeps the tab), the copy of
// that learner's server materials into the local store.
class MaterialCenterTab final : public QWidget {
    Q_OBJECT
public:
    explicit MaterialCenterTab(PageContext context, QWidget* parent = nullptr);
    ~MaterialCenterTab() override;
    Q_DISABLE_COPY_MOVE(MaterialCenterTab)

    // The tab shown, or being slid to.
    int currentTab() const;
    // Shows a tab at once.
    void setCurrentTab(int index);
    // Slides to a tab, as a tap on its item does.
    void animateToTab(int index);
    MaterialListView* publicView() const { return _public; }
    MaterialListView* ownView() const { return _own; }
    QPushButton* importButton() const { return _import; }
    MaterialTabItem* tabButton(int index) const { return index == 0 ? _publicTab : _ownTab; }
    MaterialTabPager* pager() const { return _pages; }

    QCoro::Task<> importMaterial();
    // For the learner the centre's watcher handed it, when that learner works with the service.
    QCoro::Task<> syncMaterialsOnLoad();

private:
    QWidget* setupHeader();
    QWidget* setupTabBar();
    void chooseCategory(const std::optional<QString>& category);
    void selectTabItems();
    void startImport();
    void startSync();

    PageContext _context;
    QPushButton* _import = nullptr;
    MaterialTabItem* _publicTab = nullptr;
    MaterialTabItem* _ownTab = nullptr;
    MaterialTabPager* _pages = nullptr;
    MaterialListView* _public = nullptr;
    MaterialListView* _own = nullptr;
    LearnerWatcher _learner;
};

} // namespace kestrine
