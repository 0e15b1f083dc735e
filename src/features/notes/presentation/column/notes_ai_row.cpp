/*
 * Lays out a row of AI buttons that moves what does not fit into an overflow menu. Each action has
 * both a button and a menu entry from the start, paired by index and calling the same member
 * function; fitting only switches which of the two is visible. The busy state lives in the
 * buttons, and fillMenu copies it to the entries along with text and icon. The actions object is
 * neither stored nor owned: it is the context of the connections, which end when it is destroyed.
 */
#include "features/notes/presentation/column/notes_ai_row.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/app_menu.h"
#include "features/notes/presentation/column/notes_ai_actions.h"
#include "features/notes/presentation/column/notes_ai_button.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_widgets.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace kestrine {

namespace {

namespace style = notes_column_style;

const QString kAiRowMore = QStringLiteral("更多");

} // namespace

NotesAiRow::NotesAiRow(NotesAiActions* actions, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The row takes the width it is given; what does not fit goes behind the overflow button.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addStretch(1);
    // The position in this table is the index used by setBusy, button() and the object names:
    // translation is 2, hence "notesAiButton2" and "notesAiEntry2". The loops run over _buttons,
    // so the table needs a row for every slot of that array.
    const struct {
        char16_t glyph;
        const char16_t* label;
        const char16_t* busy;
        style::AiButtonColors colors;
        QCoro::Task<> (NotesAiActions::*run)();
    } kinds[] = {
        { icons::kBookmarkAdd, u"切句", u"切句中…", style::kVocabularyButton, &NotesAiActions::recognizeVocabulary },
        { style::glyph::kAddComment, u"批注", u"", style::kAnnotationButton, &NotesAiActions::addAnnotation },
        { icons::kAutoAwesome, u"翻译", u"翻译中…", style::kTranslateButton, &NotesAiActions::translate },
        { style::glyph::kPsychology, u"深度分析", u"分析中…", style::kAnalysisButton, &NotesAiActions::deepAnalysis },
    };
    for (int index = 0; index < int(_buttons.size()); ++index) {
        const auto& kind = kinds[index];
        auto* button = new NotesAiButton(
            kind.glyph, QString::fromUtf16(kind.label), QString::fromUtf16(kind.busy), kind.colors, this);
        button->setObjectName(QStringLiteral("notesAiButton%1").arg(index));
        connect(button, &NotesAiButton::pressed, actions, &NotesAiActions::capturePreviewSelection);
        // The function pointer is copied into the lambda because the table is a local of the
        // constructor and is gone by the time of a click.
        connect(button, &NotesAiButton::clicked, actions, [actions, run = kind.run] { (actions->*run)(); });
        _buttons[size_t(index)] = button;
        layout->addWidget(button);
    }
    _more = notesToolbarButton(style::glyph::kMoreHoriz, kAiRowMore, this);
    _more->setObjectName(QStringLiteral("notesAiMore"));
    _menu = new AppMenu(_more);
    _menu->setObjectName(QStringLiteral("notesAiMenu"));
    _more->setMenu(_menu);
    _more->setPopupMode(QToolButton::InstantPopup);
    // A selection in the preview is taken before the menu moves the focus, as a button's press does.
    connect(_more, &QToolButton::pressed, actions, &NotesAiActions::capturePreviewSelection);
    for (int index = 0; index < int(_buttons.size()); ++index) {
        // The entry stays without text until fillMenu runs at the end of the constructor. Entries
        // must be added in button order, as they are later found by position.
        QAction* entry = _menu->addAction(QString());
        entry->setObjectName(QStringLiteral("notesAiEntry%1").arg(index));
        connect(entry, &QAction::triggered, actions, [actions, run = kinds[index].run] { (actions->*run)(); });
    }
    _more->hide();
    layout->addWidget(_more);
    // The taller of the two sets the height, so the row does not jump when the overflow button
    // comes or goes.
    setFixedHeight(std::max(_buttons.front()->sizeHint().height(), _more->height()));
    fillMenu();
}

// The button changes first, because fillMenu reads the text and the busy state back from it. An
// index outside the array, negative ones included, makes at() throw.
void NotesAiRow::setBusy(int index, bool busy)
{
    NotesAiButton* button = _buttons.at(size_t(index));
    if (button->isBusy() == busy) {
        return;
    }
    button->setBusy(busy);
    fillMenu();
    // A busy label has its own width.
    _shownCount = -1;
    // The count was reset to -1, which no number of shown buttons equals, so visibility is applied
    // again even if as many fit as before.
    fitButtons();
}

// The width at which all actions stand side by side; the overflow button is left out, as it is
// hidden then.
QSize NotesAiRow::sizeHint() const
{
    int width = 0;
    for (const NotesAiButton* button : _buttons) {
        width += button->sizeHint().width();
    }
    return QSize(width, height());
}

QSize NotesAiRow::minimumSizeHint() const
{
    return QSize(_more->width(), height());
}

void NotesAiRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitButtons();
}

// Size hints are used because a hidden button's current width does not tell what it needs. With
// two fitting, buttons 0 and 1 are visible and entries 2 and 3 wait in the menu; with all four
// fitting, the entries and the overflow button are hidden.
void NotesAiRow::fitButtons()
{
    std::vector<int> widths;
    for (const NotesAiButton* button : _buttons) {
        widths.push_back(button->sizeHint().width());
    }
    const int shown = notesFittingCount(widths, _more->width(), width());
    if (shown == _shownCount) {
        return;
    }
    _shownCount = shown;
    const QList<QAction*> entries = _menu->actions();
    for (int index = 0; index < int(_buttons.size()); ++index) {
        _buttons[size_t(index)]->setVisible(index < shown);
        entries[index]->setVisible(index >= shown);
    }
    _more->setVisible(shown < int(_buttons.size()));
}

// Hidden entries are refreshed too, so one that a later resize brings into the menu is already up
// to date.
void NotesAiRow::fillMenu()
{
    const QList<QAction*> entries = _menu->actions();
    for (int index = 0; index < int(_buttons.size()); ++index) {
        const NotesAiButton* button = _buttons[size_t(index)];
        QAction* entry = entries[index];
        entry->setText(button->text());
        entry->setIcon(
            MaterialIcons::icon({ button->glyph(), IconStyle::Filled }, QColor::fromRgba(button->foreground())));
        entry->setEnabled(!button->isBusy());
    }
}

} // namespace kestrine
