#pragma once

#include "core/design_system/widgets/app_card.h"
#include "core/navigation/page_context.h"
#include "core/session/learner_key.h"
#include "features/books/domain/learning_material.h"

class QToolButton;

namespace kestrine {

class ElidedLabel;
class MaterialCoverView;

// One material of the grid: its cover, name, author, description, tags and action button (add to
// notes for a book, read for anything else). A click opens the book reader or the web material
// page. The learner's own cards carry a menu with "编辑" and "删除", reported as signals. A card acts
// for the learner it was made for.
class MaterialCard final : public AppCard {
    Q_OBJECT
public:
    MaterialCard(
        LearningMaterial material, bool withMenu, PageContext context, LearnerKey learner, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialCard)

    const LearningMaterial& material() const { return _material; }
    MaterialCoverView* cover() const { return _cover; }
    QToolButton* menuButton() const { return _menu; }
    QWidget* actionButton() const { return _action; }
    // "书籍" or "文章", then the file suffix in upper case when there is one.
    QStringList tags() const;
    void open();

Q_SIGNALS:
    void editRequested(const LearningMaterial& material);
    void deleteRequested(const LearningMaterial& material);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* setupBody();
    QWidget* setupTags(QWidget* parent);
    void setupMenu();
    void openReader();

    LearningMaterial _material;
    PageContext _context;
    LearnerKey _learner;
    MaterialCoverView* _cover = nullptr;
    QToolButton* _menu = nullptr;
    QWidget* _action = nullptr;
};

} // namespace kestrine
