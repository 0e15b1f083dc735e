#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_key.h"
#include "features/books/domain/learning_material.h"

#include <QPushButton>

#include <qcoro/qcorotask.h>

namespace kestrine {

class BusySpinner;

// A book card's "加入笔记库" button: copies the book's chapters into the notes library once, shows
// "导入中…" while it runs and "已加入笔记库" (grey, disabled) once the book is among the added ones.
// It acts for the learner it was made for (the key its screen's watcher handed): their copies, and
// the copy is theirs.
class AddToNotebookButton final : public QPushButton {
    Q_OBJECT
public:
    AddToNotebookButton(LearningMaterial material, PageContext context, LearnerKey learner, QWidget* parent = nullptr);
    ~AddToNotebookButton() override;
    Q_DISABLE_COPY_MOVE(AddToNotebookButton)

    bool isImporting() const { return _importing; }
    bool isAdded() const { return _added; }

    QCoro::Task<> importToNotebook();

private:
    void refresh();
    void startImport();

    LearningMaterial _material;
    PageContext _context;
    LearnerKey _learner;
    bool _importing = false;
    bool _added = false;
    BusySpinner* _spinner = nullptr;
    ProviderSubscription _addedSubscription;
};

} // namespace kestrine
