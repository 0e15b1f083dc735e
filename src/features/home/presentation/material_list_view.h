#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/books/domain/learning_material.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace kestrine {

class ErrorLine;
class MaterialGrid;

// One tab of the material centre: the hint line, the category chips and the materials of its list
// (the service's public catalogue, or the learner's own materials on this machine) as a grid. The
// own tab's cards carry the edit and delete menu.
//
// It follows the learner: the own tab shows the list of the learner its watcher told of last (another
// learner's is dropped at once, and the spinner shows until theirs arrives), and every card, edit and
// delete acts for that learner.
class MaterialListView final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Public, Own };

    MaterialListView(Kind kind, PageContext context, QWidget* parent = nullptr);
    ~MaterialListView() override;
    Q_DISABLE_COPY_MOVE(MaterialListView)

    // The category shown (none: all); the chips follow it.
    void setCategory(const std::optional<QString>& category);
    std::optional<QString> category() const { return _category; }

    // "loading", "failed", "empty" or "grid".
    QString state() const;
    QString failureText() const;
    QStringList emptyLines() const;
    MaterialGrid* grid() const { return _grid; }
    QScrollArea* gridScrollArea() const { return _scroll; }
    const std::vector<QPushButton*>& chips() const { return _chips; }
    QPushButton* retryButton() const { return _retry; }

    // The own cards' menu entries.
    QCoro::Task<> editMaterial(LearningMaterial material);
    QCoro::Task<> deleteMaterial(LearningMaterial material);

Q_SIGNALS:
    void categoryChosen(const std::optional<QString>& category);

private:
    QWidget* setupChips();
    QWidget* setupStates();
    QWidget* makeCard(const LearningMaterial& material, QWidget* parent);
    void refresh();
    void retry();
    void showChips();
    void startEdit(const LearningMaterial& material);
    void startDelete(const LearningMaterial& material);
    void learnerChanged();
    // Listens to the tab's list: the own tab's of the learner last told.
    void follow();

    Kind _kind;
    PageContext _context;
    std::optional<QString> _category;
    std::vector<QPushButton*> _chips;
    QStackedLayout* _stack = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _failed = nullptr;
    ErrorLine* _failure = nullptr;
    QPushButton* _retry = nullptr;
    QWidget* _empty = nullptr;
    QLabel* _emptyFirst = nullptr;
    QLabel* _emptySecond = nullptr;
    QScrollArea* _scroll = nullptr;
    MaterialGrid* _grid = nullptr;
    std::optional<std::vector<LearningMaterial>> _shown;
    ProviderSubscription _subscription;
    LearnerWatcher _learner;
};

} // namespace kestrine
