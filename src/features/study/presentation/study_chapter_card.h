#pragma once

#include "core/design_system/widgets/app_card.h"
#include "features/study/domain/study_models.h"

class QAction;
class QCheckBox;
class QLabel;
class QToolButton;

namespace kestrine {

// One chapter on the study page: its tick box, title, state line and the "管理章节" menu
// (rename, split, merge). The page decides what is enabled and fills the card again when the
// chapter changes.
class StudyChapterCard final : public AppCard {
    Q_OBJECT
public:
    explicit StudyChapterCard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StudyChapterCard)

    // The menu's values.
    static const QString kRename;
    static const QString kSplit;
    static const QString kMerge;

    void setChapter(const ChapterInfo& chapter, bool ticked, bool submitting);
    const QString& chapterId() const { return _chapterId; }

    QCheckBox* tickBox() const { return _tick; }
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }
    QToolButton* menuButton() const { return _menuButton; }
    // The menu entry with `value`.
    QAction* menuAction(const QString& value) const;

Q_SIGNALS:
    void tickChanged(const QString& chapterId, bool ticked);
    void menuChosen(const QString& chapterId, const QString& value);

private:
    void onTick(bool ticked);

    QString _chapterId;
    QCheckBox* _tick = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QToolButton* _menuButton = nullptr;
    QAction* _rename = nullptr;
    QAction* _split = nullptr;
    QAction* _merge = nullptr;
};

} // namespace kestrine
