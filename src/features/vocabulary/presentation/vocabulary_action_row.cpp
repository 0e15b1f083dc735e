/*
 * Builds the row of five icon buttons that act on one word and reports which was pressed. A click
 * is passed on in two steps: the button's clicked signal raises the signal of that one action, and
 * that in turn raises actionPressed with the matching enum value, so a listener may use either.
 * The row keeps no word of its own. setItem only redraws the source and note icons, so the owner
 * of the row must know which word a press belongs to.
 */
#include "features/vocabulary/presentation/vocabulary_action_row.h"

#include "core/design_system/icons/material_icons.h"
#include "core/text/text_util.h"
#include "features/vocabulary/domain/vocabulary_item.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "shared/widgets/flow_layout.h"

#include <QToolButton>

namespace kestrine {

namespace {

const QString kActionSpeak = QStringLiteral("发音");
const QString kActionSource = QStringLiteral("原文");
const QString kActionNote = QStringLiteral("笔记");
const QString kActionGraph = QStringLiteral("图谱");
const QString kActionDelete = QStringLiteral("删除");

constexpr char16_t kActionSpeakerIcon = 0xe050;
constexpr char16_t kActionBookIcon = 0xe865;
constexpr char16_t kActionNoteIcon = 0xe06f;
constexpr char16_t kActionHubIcon = 0xe9f4;
constexpr char16_t kActionDeleteIcon = 0xe872;
constexpr int kActionButtonSize = 30;
constexpr int kActionIconSize = 18;

QColor actionIconColor()
{
    return VocabularyStyle::secondaryText();
}

} // namespace

VocabularyActionRow::VocabularyActionRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabularyActions"));
    // Wraps when its column is narrower than the five buttons.
    auto* flow = new FlowLayout(this, 2, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    // The flow layout must stand first, because addButton puts each button into layout(); the
    // order of the calls is the order in the row. The source and note buttons get no icon here, so
    // they stay blank until the first setItem.
    _speak = addButton(kActionSpeakerIcon, kActionSpeak);
    _source = addButton(kActionBookIcon, kActionSource);
    _note = addButton(kActionNoteIcon, kActionNote);
    _graph = addButton(kActionHubIcon, kActionGraph);
    _delete = addButton(kActionDeleteIcon, kActionDelete);
    _speak->setIcon(MaterialIcons::icon({ kActionSpeakerIcon, IconStyle::Filled }, actionIconColor()));
    _graph->setIcon(MaterialIcons::icon({ kActionHubIcon, IconStyle::Filled }, actionIconColor()));
    _delete->setIcon(MaterialIcons::icon({ kActionDeleteIcon, IconStyle::Outlined }, actionIconColor()));
    connect(_speak, &QToolButton::clicked, this, &VocabularyActionRow::speakPressed);
    connect(_source, &QToolButton::clicked, this, &VocabularyActionRow::sourcePressed);
    connect(_note, &QToolButton::clicked, this, &VocabularyActionRow::notePressed);
    connect(_graph, &QToolButton::clicked, this, &VocabularyActionRow::graphPressed);
    connect(_delete, &QToolButton::clicked, this, &VocabularyActionRow::deletePressed);
    connect(this, &VocabularyActionRow::speakPressed, this, [this] { emit actionPressed(VocabularyAction::Speak); });
    connect(this, &VocabularyActionRow::sourcePressed, this, [this] { emit actionPressed(VocabularyAction::Source); });
    connect(this, &VocabularyActionRow::notePressed, this, [this] { emit actionPressed(VocabularyAction::Note); });
    connect(this, &VocabularyActionRow::graphPressed, this, [this] { emit actionPressed(VocabularyAction::Graph); });
    connect(this, &VocabularyActionRow::deletePressed, this, [this] { emit actionPressed(VocabularyAction::Delete); });
}

// An action outside the enum, possible only through a cast, falls past the switch and gives null.
QToolButton* VocabularyActionRow::button(VocabularyAction action) const
{
    switch (action) {
    case VocabularyAction::Speak:
        return _speak;
    case VocabularyAction::Source:
        return _source;
    case VocabularyAction::Note:
        return _note;
    case VocabularyAction::Graph:
        return _graph;
    case VocabularyAction::Delete:
        return _delete;
    }
    return nullptr;
}

QToolButton* VocabularyActionRow::addButton(char16_t glyph, const QString& tooltip)
{
    auto* button = new QToolButton(this);
    // All five buttons share this object name; the glyph property below is what tells them apart.
    button->setObjectName(QStringLiteral("vocabularyAction"));
    button->setAutoRaise(true);
    // An 18 px icon in a 30 px button leaves 6 px on each side.
    button->setFixedSize(kActionButtonSize, kActionButtonSize);
    button->setIconSize(QSize(kActionIconSize, kActionIconSize));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("glyph", int(glyph));
    layout()->addWidget(button);
    return button;
}

void VocabularyActionRow::setItem(const VocabularyItem& item)
{
    const bool source = item.articleId > 0;
    // The icon is redrawn only when its state changes. The null test covers the first call:
    // _sourceFilled starts as false, so a word without an article would otherwise match it and the
    // button would keep no icon. With articleId 0 the book is outlined, with 12 it is filled.
    if (source != _sourceFilled || _source->icon().isNull()) {
        _sourceFilled = source;
        _source->setIcon(source
                ? MaterialIcons::icon({ kActionBookIcon, IconStyle::Filled }, VocabularyStyle::primary())
                : MaterialIcons::icon({ kActionBookIcon, IconStyle::Outlined }, VocabularyStyle::outline()));
    }
    // A note that text::isBlank takes for blank counts as no note; the same null test draws the
    // first icon.
    const bool note = !text::isBlank(item.note);
    if (note != _noteFilled || _note->icon().isNull()) {
        _noteFilled = note;
        _note->setIcon(note ? MaterialIcons::icon(
                           { kActionNoteIcon, IconStyle::Filled }, AppColors::color(VocabularyStyle::kNoteIcon))
                            : MaterialIcons::icon({ kActionNoteIcon, IconStyle::Outlined }, actionIconColor()));
    }
}

} // namespace kestrine
