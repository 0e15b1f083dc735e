/*
 * Lets the learner edit a notebook's name, description, level and cover colour in a dialog and
 * saves the result through the repository. editNotebook checks that there is a learner and an
 * overlay host, then gives the dialog one function that builds the form and one that saves it. The
 * two share a guarded pointer to the form, since it does not exist until the dialog asks for its
 * body. Saving copies the notebook the editor was opened with and replaces the four edited fields.
 */
#include "features/notebooks/presentation/notebook_editor.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/errors/app_failure.h"
#include "core/providers/provider_container.h"
#include "core/text/text_util.h"
#include "features/notebooks/notebook_providers.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/edit_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kDialogTitle = QStringLiteral("编辑笔记本");
const QString kNameLabel = QStringLiteral("名称");
const QString kDescriptionLabel = QStringLiteral("简介");
const QString kLevelLabel = QStringLiteral("英语等级");
const QString kChipSelected = QStringLiteral("已选");
const QString kChipCover = QStringLiteral("封面");
const QString kNameRequired = QStringLiteral("请填写笔记本名称");
constexpr int kMaxName = 80;
constexpr int kMaxDescription = 500;

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    return label;
}

// A line field with its label above and a "n/max" counter below.
QLineEdit* addCountedField(
    QVBoxLayout* column, const QString& label, const QString& text, int maxLength, QWidget* parent)
{
    column->addWidget(caption(label, parent));
    auto* field = new QLineEdit(parent);
    // The limit is set before the text, so a longer stored text is cut: a name of 90 characters
    // shows its first 80. The counter reads the field, not the argument, and so starts at "80/80".
    field->setMaxLength(maxLength);
    field->setPlaceholderText(label);
    field->setText(text);
    field->setMinimumHeight(40);
    column->addWidget(field);
    auto* counter = caption(QStringLiteral("%1/%2").arg(field->text().size()).arg(maxLength), parent);
    counter->setAlignment(Qt::AlignRight);
    // The counter is the context object, so the connection ends with the label and the lambda
    // never writes to a deleted one.
    QObject::connect(field, &QLineEdit::textChanged, counter, [counter, maxLength](const QString& value) {
        counter->setText(QStringLiteral("%1/%2").arg(value.size()).arg(maxLength));
    });
    column->addWidget(counter);
    return field;
}

QCoro::Task<> saveEdit(
    QPointer<NotebookEditorForm> form, std::shared_ptr<NotebookRepository> repository, NotebookEntity notebook)
{
    // The form may already have been destroyed with its dialog; the task then completes without
    // writing.
    if (!form) {
        co_return;
    }
    const QString name = form->nameField()->text();
    // Trimming serves only to refuse a name made of spaces; the name is passed on as typed. The
    // limits on length and level are left to the repository's update.
    if (text::trim(name).isEmpty()) {
        // Thrown inside a coroutine, the error reaches whoever awaits the returned task, just as a
        // failure of update does.
        throw ArgumentError(kNameRequired);
    }
    // The fields are read before the first wait, so closing the form during the write cannot
    // change or lose what is saved.
    NotebookEntity edited
        = notebook.copyWith(form->chosenColor(), form->descriptionField()->text(), form->chosenLevel(), name);
    co_await repository->update(std::move(edited));
}

} // namespace

// The chosen level and colour are kept apart from the widgets, so a stored value that no item or
// chip stands for survives until the learner picks another. A stored level of 7, for instance, is
// still what chosenLevel returns.
NotebookEditorForm::NotebookEditorForm(const NotebookEntity& notebook, QWidget* parent)
    : QWidget(parent)
    , _chosenLevel(notebook.englishLevel)
    , _chosenColor(notebook.colorValue)
{
    setObjectName(QStringLiteral("notebookEditorForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _name = addCountedField(column, kNameLabel, notebook.name, kMaxName, this);
    _name->setObjectName(QStringLiteral("nameField"));
    _description = addCountedField(column, kDescriptionLabel, notebook.description, kMaxDescription, this);
    _description->setObjectName(QStringLiteral("descriptionField"));

    column->addWidget(caption(kLevelLabel, this));
    _level = new DropDownBox(this);
    _level->setObjectName(QStringLiteral("levelBox"));
    for (int level = 1; level <= 6; ++level) {
        _level->addItem(QStringLiteral("L%1").arg(level), level);
    }
    // A stored level outside 1..6 shows no item until one is picked.
    _level->setCurrentIndex(_level->findData(_chosenLevel));
    // activated reports picks by the user and not calls to setCurrentIndex, so an empty selection
    // at the start does not overwrite the stored level with 0.
    connect(_level, &QComboBox::activated, this, [this](int index) { _chosenLevel = _level->itemData(index).toInt(); });
    column->addWidget(_level);
    column->addSpacing(12);

    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    for (size_t i = 0; i < notebooks_style::kCoverColors.size(); ++i) {
        auto* chip = new QPushButton(this);
        chip->setObjectName(QStringLiteral("colorChip%1").arg(i));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(32);
        const qint64 color = notebooks_style::kCoverColors[i];
        // The colour is captured by value, because the loop's variables are gone when the chip is
        // clicked.
        connect(chip, &QPushButton::clicked, this, [this, color] { chooseColor(color); });
        chips->addWidget(chip);
        _chips[i] = chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);
    // Must follow the loop, since refreshChips dereferences every entry of _chips.
    refreshChips();
    // Focus the name once the dialog is on screen (focus set before that does not stick).
    QMetaObject::invokeMethod(
        _name, [name = _name] { name->setFocus(); }, Qt::QueuedConnection);
}

void NotebookEditorForm::chooseColor(qint64 color)
{
    _chosenColor = color;
    refreshChips();
}

void NotebookEditorForm::refreshChips()
{
    const ColorScheme& scheme = ColorScheme::light();
    for (size_t i = 0; i < _chips.size(); ++i) {
        // Chips and cover colours share their index. If the notebook's colour is not among them,
        // no chip is marked and each reads "封面"; otherwise the matching one reads "已选" and has a
        // border of 2px instead of 1px.
        const bool selected = notebooks_style::kCoverColors[i] == _chosenColor;
        _chips[i]->setText(selected ? kChipSelected : kChipCover);
        // Each chip keeps its own colour; the chosen one gets a stronger outline.
        _chips[i]->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: %3px solid %4; border-radius: 8px;"
                           " padding: 4px 12px; }")
                .arg(AppColors::color(QRgb(notebooks_style::kCoverColors[i])).name(),
                    AppColors::color(scheme.onSurface).name(), QString::number(selected ? 2 : 1),
                    AppColors::color(selected ? scheme.primary : scheme.outlineVariant).name()));
    }
}

QCoro::Task<> editNotebook(QWidget* context, ProviderContainer* container, LearnerKey learner, NotebookEntity notebook)
{
    if (!container || !context) {
        co_return;
    }
    // Edited for the learner of the key: the local learner or an account, never nobody.
    const Learner::Kind who = learner.learner().kind();
    if (who != Learner::Kind::local && who != Learner::Kind::account) {
        co_return;
    }
    // The dialog lives on an overlay host, so without one for this widget the call ends before
    // anything is created.
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        co_return;
    }
    auto repository = container->read(notebookRepositoryProvider(learner));
    // The save function is made before the form exists, so both functions hold this shared slot,
    // which the body builder fills later. The QPointer inside turns null when the form is
    // destroyed, which saveEdit checks.
    auto form = std::make_shared<QPointer<NotebookEditorForm>>();
    EditDialog::BodyBuilder body = [form, notebook](EditDialog& dialog) -> QWidget* {
        *form = new NotebookEditorForm(notebook, &dialog);
        return form->data();
    };
    // The captured repository and notebook are copies held by the dialog's save function, so
    // saving does not depend on the page that opened the editor.
    EditDialog::SaveAction save = [form, repository, notebook]() { return saveEdit(*form, repository, notebook); };
    auto* dialog = new EditDialog(kDialogTitle, std::move(body), std::move(save));
    co_await EditDialog::open(*host, dialog);
}

} // namespace kestrine
