/*
 * Shows one chapter as a row of tick box, two text lines and a menu, and turns presses into
 * signals that carry the chapter's id. The widgets are built once; setChapter refills them, and
 * what may be pressed follows from chapterStateRules together with the `submitting` flag. The
 * handlers read `_chapterId` when they fire, so a card given another chapter reports the new one.
 */
#include "features/study/presentation/study_chapter_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/text_label.h"
#include "features/study/domain/study_screen_rules.h"
#include "features/study/presentation/study_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kChapterMenuTooltip = QStringLiteral("管理章节");
const QString kChapterRenameLabel = QStringLiteral("重命名");
const QString kChapterSplitLabel = QStringLiteral("拆分章节");
const QString kChapterMergeLabel = QStringLiteral("合并下一章");

} // namespace

// Stored as each entry's data, sent by menuChosen and looked up by menuAction, so a visible label
// can change without touching the code that handles the choice.
const QString StudyChapterCard::kRename = QStringLiteral("rename");
const QString StudyChapterCard::kSplit = QStringLiteral("split");
const QString StudyChapterCard::kMerge = QStringLiteral("merge");

StudyChapterCard::StudyChapterCard(QWidget* parent)
    : AppCard(parent)
{
    setObjectName(QStringLiteral("chapterCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    _tick = new QCheckBox(this);
    _tick->setObjectName(QStringLiteral("chapterTick"));
    connect(_tick, &QCheckBox::toggled, this, &StudyChapterCard::onTick);
    row->addWidget(_tick, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _title = textLabel(QString(), AppTypography::Role::TitleSmall, StudyStyle::bodyText(), this);
    _title->setObjectName(QStringLiteral("chapterTitle"));
    texts->addWidget(_title);
    _subtitle = textLabel(QString(), AppTypography::Role::BodySmall, StudyStyle::secondaryText(), this);
    _subtitle->setObjectName(QStringLiteral("chapterSubtitle"));
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);

    _menuButton = new QToolButton(this);
    _menuButton->setObjectName(QStringLiteral("chapterMenu"));
    _menuButton->setToolTip(kChapterMenuTooltip);
    _menuButton->setAutoRaise(true);
    _menuButton->setIcon(
        MaterialIcons::icon({ StudyStyle::kMoreIcon, IconStyle::Filled }, StudyStyle::secondaryText()));
    _menuButton->setIconSize(QSize(22, 22));
    _menuButton->setPopupMode(QToolButton::InstantPopup);
    // The three dots are the menu's sign; no arrow beside them.
    _menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* menu = new QMenu(_menuButton);
    _rename = menu->addAction(kChapterRenameLabel);
    _rename->setData(kRename);
    _split = menu->addAction(kChapterSplitLabel);
    _split->setData(kSplit);
    _merge = menu->addAction(kChapterMergeLabel);
    _merge->setData(kMerge);
    // Has to follow the setData calls, because `value` is copied out of the action once, here;
    // `_chapterId` is read through `this` at the press, since setChapter may have changed it.
    for (QAction* action : { _rename, _split, _merge }) {
        connect(action, &QAction::triggered, this,
            [this, value = action->data().toString()] { Q_EMIT menuChosen(_chapterId, value); });
    }
    _menuButton->setMenu(menu);
    row->addWidget(_menuButton, 0, Qt::AlignVCenter);
}

void StudyChapterCard::setChapter(const ChapterInfo& chapter, bool ticked, bool submitting)
{
    _chapterId = chapter.id;
    const ChapterStateRules rules = chapterStateRules(chapter.state);
    {
        // Unblocked, a refill that flips the box would emit tickChanged, and a page that renders
        // on that signal would start a render inside its own.
        const QSignalBlocker blocker(_tick);
        _tick->setChecked(ticked);
    }
    _tick->setEnabled(rules.tickable && !submitting);
    _title->setText(chapter.title);
    _subtitle->setText(chapterSubtitle(chapter));
    // Split and merge need `reshapeable` besides an enabled menu; rename has no rule of its own
    // and can be chosen whenever the menu opens.
    _menuButton->setEnabled(rules.menuEnabled && !submitting);
    _split->setEnabled(rules.reshapeable);
    _merge->setEnabled(rules.reshapeable);
}

QAction* StudyChapterCard::menuAction(const QString& value) const
{
    // Compares the stored data, not the label; an unknown `value` gives nullptr.
    for (QAction* action : { _rename, _split, _merge }) {
        if (action->data().toString() == value) {
            return action;
        }
    }
    return nullptr;
}

void StudyChapterCard::onTick(bool ticked)
{
    Q_EMIT tickChanged(_chapterId, ticked);
}

} // namespace kestrine
