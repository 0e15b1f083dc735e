// The widgets of the material import dialog, top to bottom.
#include "features/books/presentation/import_material_dialog.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/books/presentation/import_material_parts.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/long_run_wrap.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kLayoutAddTitle = QStringLiteral("添加素材");
const QString kLayoutEditTitle = QStringLiteral("编辑素材");
const QString kLayoutRemoveCover = QStringLiteral("移除封面");
const QString kLayoutNameLabel = QStringLiteral("素材名称 *");
const QString kLayoutNameHint = QStringLiteral("素材标题/书籍名称");
const QString kLayoutAuthorLabel = QStringLiteral("作者");
const QString kLayoutAuthorHint = QStringLiteral("选填，自动抓取");
const QString kLayoutDescriptionLabel = QStringLiteral("简介");
const QString kLayoutDescriptionHint = QStringLiteral("自动抓取，可手动修改");
const QString kLayoutTypeLabel = QStringLiteral("素材类型");
const QString kLayoutBook = QStringLiteral("书籍");
const QString kLayoutArticle = QStringLiteral("文章");
const QString kLayoutUrlTab = QStringLiteral("URL 导入");
const QString kLayoutUrlNote = QStringLiteral("输入 URL 后失焦自动抓取标题、封面和简介");
const QString kLayoutCategoryLabel = QStringLiteral("类目");
const QString kLayoutCategoryHint = QStringLiteral("选择分类");
const QString kLayoutScopeLabel = QStringLiteral("可见范围");
const QString kLayoutPersonal = QStringLiteral("私有素材");
const QString kLayoutPublic = QStringLiteral("公共素材");
const QString kLayoutCancel = QStringLiteral("取消");
const QString kLayoutConfirm = QStringLiteral("确定");
const QString kLayoutProgress = QStringLiteral("正在解析章节 %v / %m");

// Each pair is the key kept as the item's data and the label the learner reads. The list is filled
// in this order, so the position of an entry here is its row in the box.
const std::pair<const char*, const char*> kLayoutCategories[] = {
    { "UNCATEGORIZED", "未分类" },
    { "ENGLISH", "英语学习" },
    { "TECH", "科技" },
    { "BUSINESS", "商业" },
    { "LITERATURE", "文学" },
    { "HISTORY", "历史" },
    { "ART", "艺术" },
    { "SOCIETY", "社会" },
    { "SCIENCE", "科普" },
};

// The book and globe code points equal those MaterialCoverBox paints in an empty cover; change
// both places together to keep the icons alike.
constexpr char16_t kLayoutCloseIcon = 0xe5cd;
constexpr char16_t kLayoutBookIcon = 0xe865;
constexpr char16_t kLayoutGlobeIcon = 0xe80b;
constexpr char16_t kLayoutUploadIcon = 0xe2c6;
constexpr char16_t kLayoutLinkIcon = 0xe157;
constexpr char16_t kLayoutLockIcon = 0xe897;
constexpr int kLayoutPadding = 24;

QLabel* layoutLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    return styledLabel(text, role, color, parent);
}

// Builds on layoutLabel and then raises only the weight. The font has to be copied, changed and
// set again, because font() gives no way to change the label's own font in place.
QLabel* layoutFieldLabel(const QString& text, QWidget* parent)
{
    QLabel* label = layoutLabel(text, AppTypography::Role::LabelLarge, ColorScheme::light().onSurface, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Puts the items side by side with equal stretch, so two buttons each get half of the width left
// after the spacing. Adding an item to the layout also makes the row its parent, which is how
// buttons created without a parent get an owner.
QWidget* layoutRow(std::initializer_list<QWidget*> items, QWidget* parent, int spacing = 8)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) {
        layout->addWidget(item, 1);
    }
    return row;
}

} // namespace

// Adds 136 fixed pixels to the body's own hint and caps the sum at kMaxHeight: a body of 300 gives
// 64 + 300 + 72 = 436, unless the cap is lower. The header and the action row are not measured, so
// a change to their height does not show up here. It reads _body, so setupLayout must have run
// first.
QSize ImportMaterialDialog::sizeHint() const
{
    const int height = 64 + _body->sizeHint().height() + 72;
    return { kWidth, std::min(height, kMaxHeight) };
}

// Stacks three parts: header, scrolling body and action row. Only the body is inside the scroll
// area, so the title and the buttons stay in view when the fields are taller than the dialog. The
// header reads _material to choose its title, so that has to be set before this runs.
void ImportMaterialDialog::setupLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(setupHeader());

    auto* scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("importMaterialScroll"));
    // The body follows the width of the viewport instead of keeping its own. With the horizontal
    // bar switched off, content that cannot shrink to that width would be cut off with no way to
    // scroll to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget at the end hands it to the scroll area, which
    // then owns it and with it the fields.
    _body = new QWidget();
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(kLayoutPadding, 4, kLayoutPadding, 8);
    body->setSpacing(10);
    body->addWidget(setupCoverAndNames(_body));

    body->addWidget(layoutFieldLabel(kLayoutDescriptionLabel, _body));
    _description = new QPlainTextEdit(_body);
    breakLongRunsAnywhere(_description);
    _description->setObjectName(QStringLiteral("materialDescription"));
    _description->setPlaceholderText(kLayoutDescriptionHint);
    // Room for two lines of text plus 20 pixels, taken from the current font: a line spacing of 18
    // gives 18 * 2 + 20 = 56. A longer description scrolls inside the field.
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 2 + 20);
    body->addWidget(_description);

    body->addWidget(layoutFieldLabel(kLayoutTypeLabel, _body));
    _bookSegment = new MaterialChoiceButton(kLayoutBookIcon, kLayoutBook, MaterialChoiceButton::Look::Segment);
    _articleSegment = new MaterialChoiceButton(kLayoutGlobeIcon, kLayoutArticle, MaterialChoiceButton::Look::Segment);
    // A click only reports the choice. The button does not mark itself as selected, so its look
    // changes only when setSelected is called on it.
    connect(_bookSegment, &QPushButton::clicked, this, [this] { setType(MaterialType::book); });
    connect(_articleSegment, &QPushButton::clicked, this, [this] { setType(MaterialType::article); });
    body->addWidget(layoutRow({ _bookSegment, _articleSegment }, _body));

    _localTab = new MaterialChoiceButton(kLayoutUploadIcon, QString(), MaterialChoiceButton::Look::Tab);
    _urlTab = new MaterialChoiceButton(kLayoutLinkIcon, kLayoutUrlTab, MaterialChoiceButton::Look::Tab);
    connect(_localTab, &QPushButton::clicked, this, [this] { setSource(ImportSourceType::localFile); });
    connect(_urlTab, &QPushButton::clicked, this, [this] { setSource(ImportSourceType::url); });
    body->addWidget(layoutRow({ _localTab, _urlTab }, _body));
    // Both source panels get a place in the body. A box layout gives no room to a hidden widget,
    // so hiding one closes the gap without moving anything else out of order.
    body->addWidget(setupFilePanel(_body));
    body->addWidget(setupUrlPanel(_body));

    body->addWidget(layoutFieldLabel(kLayoutCategoryLabel, _body));
    _categoryBox = new DropDownBox(_body);
    _categoryBox->setObjectName(QStringLiteral("materialCategory"));
    _categoryBox->setPlaceholderText(kLayoutCategoryHint);
    for (const auto& [key, label] : kLayoutCategories) {
        // The label is what the box shows and the key travels along as item data, so the handler
        // below can read the key back without knowing the label.
        _categoryBox->addItem(QString::fromUtf8(label), QString::fromUtf8(key));
    }
    // Index -1 means no row is chosen, which lets the placeholder show until a category is picked.
    _categoryBox->setCurrentIndex(-1);
    // activated is sent when the user picks a row, not when code sets the index. Picking the
    // second row stores "ENGLISH" in _category; code that preselects a row has to set _category
    // itself.
    connect(_categoryBox, &QComboBox::activated, this,
        [this](int index) { _category = _categoryBox->itemData(index).toString(); });
    body->addWidget(_categoryBox);

    body->addWidget(layoutFieldLabel(kLayoutScopeLabel, _body));
    _personal = new MaterialChoiceButton(kLayoutLockIcon, kLayoutPersonal, MaterialChoiceButton::Look::Segment);
    _public = new MaterialChoiceButton(kLayoutGlobeIcon, kLayoutPublic, MaterialChoiceButton::Look::Segment);
    // Only the service may publish a material: the public choice is never open here.
    _public->setEnabled(false);
    // Only the private choice is connected. The public one is disabled above and so sends no
    // clicks, which leaves "PERSONAL" as the one scope that can be chosen by a click here.
    connect(_personal, &QPushButton::clicked, this, [this] { setScope(QStringLiteral("PERSONAL")); });
    body->addWidget(layoutRow({ _personal, _public }, _body));

    _error = layoutLabel(QString(), AppTypography::Role::BodySmall, ColorScheme::light().error, _body);
    _error->setObjectName(QStringLiteral("materialError"));
    _error->setWordWrap(true);
    // The error line and the progress bar below start hidden and take no space until they are
    // shown, so the body's size hint is smaller without them.
    _error->setVisible(false);
    body->addWidget(_error);
    _progress = new QProgressBar(_body);
    _progress->setObjectName(QStringLiteral("materialProgress"));
    // QProgressBar replaces %v with the current value and %m with the maximum, so value 3 of 12
    // reads "3 / 12". The range therefore has to be given in chapters, not in percent.
    _progress->setFormat(kLayoutProgress);
    _progress->setVisible(false);
    body->addWidget(_progress);
    // Spare height collects below the last field instead of being spread between the fields.
    body->addStretch(1);
    // Called once the body has its layout, as QScrollArea requires for the content to show up
    // properly. From here on the scroll area owns the body.
    scroll->setWidget(_body);
    column->addWidget(scroll, 1);
    column->addWidget(setupActions());
}

// The title is chosen once, while the header is built: a dialog that has a material edits it, one
// without adds a new one. Setting _material later would not change the title.
QWidget* ImportMaterialDialog::setupHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kLayoutPadding, 16, 12, 8);
    QLabel* title = layoutLabel(_material ? kLayoutEditTitle : kLayoutAddTitle, AppTypography::Role::TitleLarge,
        ColorScheme::light().onSurface, header);
    title->setObjectName(QStringLiteral("materialDialogTitle"));
    row->addWidget(title, 1);
    _close = new QPushButton(header);
    _close->setObjectName(QStringLiteral("materialDialogClose"));
    _close->setIcon(MaterialIcons::icon({ kLayoutCloseIcon, IconStyle::Filled }, AppColors::color(AppColors::kIcon)));
    _close->setFlat(true);
    _close->setCursor(Qt::PointingHandCursor);
    setButtonVariant(_close, ButtonVariant::Text);
    connect(_close, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    row->addWidget(_close);
    return header;
}

// Places the cover with its remove button on the left and the name and author fields on the right.
// The stretch at the end of both columns keeps their content at the top when the other column is
// taller.
QWidget* ImportMaterialDialog::setupCoverAndNames(QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* coverColumn = new QVBoxLayout();
    coverColumn->setSpacing(4);
    _cover = new MaterialCoverBox(area);
    connect(_cover, &MaterialCoverBox::clicked, this, &ImportMaterialDialog::startPickCover);
    coverColumn->addWidget(_cover);
    _removeCover = new QPushButton(kLayoutRemoveCover, area);
    _removeCover->setObjectName(QStringLiteral("materialRemoveCover"));
    _removeCover->setFlat(true);
    _removeCover->setCursor(Qt::PointingHandCursor);
    _removeCover->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px; }")
                                    .arg(AppColors::color(ColorScheme::light().error).name()));
    connect(_removeCover, &QPushButton::clicked, this, &ImportMaterialDialog::removeNewCover);
    coverColumn->addWidget(_removeCover, 0, Qt::AlignHCenter);
    coverColumn->addStretch(1);
    row->addLayout(coverColumn);

    auto* fields = new QVBoxLayout();
    fields->setSpacing(6);
    fields->addWidget(layoutFieldLabel(kLayoutNameLabel, area));
    _name = new QLineEdit(area);
    _name->setObjectName(QStringLiteral("materialName"));
    _name->setPlaceholderText(kLayoutNameHint);
    fields->addWidget(_name);
    fields->addSpacing(6);
    fields->addWidget(layoutFieldLabel(kLayoutAuthorLabel, area));
    _author = new QLineEdit(area);
    _author->setObjectName(QStringLiteral("materialAuthor"));
    _author->setPlaceholderText(kLayoutAuthorHint);
    fields->addWidget(_author);
    fields->addStretch(1);
    // Only the fields have a stretch factor, so extra width goes to them while the cover column
    // keeps its width.
    row->addLayout(fields, 1);
    return area;
}

QWidget* ImportMaterialDialog::setupFilePanel(QWidget* parent)
{
    _filePanel = new QFrame(parent);
    _filePanel->setObjectName(QStringLiteral("materialFilePanel"));
    // The style is bound to the object name because QLabel is itself a QFrame: a rule for all
    // frames would draw the dashed border around the texts inside as well. Renaming the panel
    // without changing the selector loses the border and the background.
    _filePanel->setStyleSheet(
        QStringLiteral("#materialFilePanel { border: 1px dashed %1; border-radius: 10px; background: %2; }")
            .arg(AppColors::color(ColorScheme::light().outlineVariant).name(),
                AppColors::color(ColorScheme::light().surfaceContainerLow).name()));
    // A QFrame has no clicked signal, so the dialog watches the panel's events through its event
    // filter.
    _filePanel->installEventFilter(this);
    auto* row = new QHBoxLayout(_filePanel);
    row->setContentsMargins(16, 14, 8, 14);
    row->setSpacing(10);
    _fileIcon = layoutLabel(QString(), AppTypography::Role::BodyMedium, AppColors::kIcon, _filePanel);
    // layoutLabel has given the label a text font; the icon font replaces it so that a code point
    // set as text is drawn as an icon.
    _fileIcon->setFont(MaterialIcons::font(IconStyle::Filled, 28));
    row->addWidget(_fileIcon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _fileText = layoutLabel(QString(), AppTypography::Role::BodyMedium, ColorScheme::light().onSurface, _filePanel);
    _fileText->setObjectName(QStringLiteral("materialFileText"));
    _fileText->setWordWrap(true);
    texts->addWidget(_fileText);
    _fileHint = layoutLabel(QString(), AppTypography::Role::BodySmall, AppColors::kIcon, _filePanel);
    _fileHint->setObjectName(QStringLiteral("materialFileHint"));
    texts->addWidget(_fileHint);
    row->addLayout(texts, 1);
    // The whole panel is one target: its texts (the highlighted link among them) pass the tap on.
    for (QLabel* part : { _fileIcon, _fileText, _fileHint }) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Left out of the loop above on purpose of its own click: the button takes the mouse press
    // itself, so clearing the file does not also count as a tap on the panel.
    _clearFile = new QPushButton(_filePanel);
    _clearFile->setObjectName(QStringLiteral("materialClearFile"));
    _clearFile->setIcon(
        MaterialIcons::icon({ kLayoutCloseIcon, IconStyle::Filled }, AppColors::color(AppColors::kIcon)));
    _clearFile->setFlat(true);
    setButtonVariant(_clearFile, ButtonVariant::Text);
    connect(_clearFile, &QPushButton::clicked, this, &ImportMaterialDialog::clearFile);
    row->addWidget(_clearFile);
    return _filePanel;
}

QWidget* ImportMaterialDialog::setupUrlPanel(QWidget* parent)
{
    _urlPanel = new QWidget(parent);
    auto* column = new QVBoxLayout(_urlPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QWidget(_urlPanel);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _url = new QLineEdit(line);
    _url->setObjectName(QStringLiteral("materialUrl"));
    // The filter lets the dialog see the field's events, changes of focus included, before the
    // field handles them. Return has a signal of its own and goes straight to startLookUp.
    _url->installEventFilter(this);
    connect(_url, &QLineEdit::returnPressed, this, &ImportMaterialDialog::startLookUp);
    row->addWidget(_url, 1);
    _urlSpinner = new BusySpinner(16, 2, AppColors::color(AppColors::kBrand), line);
    row->addWidget(_urlSpinner);
    column->addWidget(line);
    column->addWidget(layoutLabel(kLayoutUrlNote, AppTypography::Role::BodySmall, AppColors::kIcon, _urlPanel));
    return _urlPanel;
}

QWidget* ImportMaterialDialog::setupActions()
{
    auto* actions = new QWidget(this);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(kLayoutPadding, 12, kLayoutPadding, 20);
    row->setSpacing(8);
    // The stretch in front pushes both buttons to the right edge.
    row->addStretch(1);
    _cancel = new QPushButton(kLayoutCancel, actions);
    _cancel->setObjectName(QStringLiteral("materialCancel"));
    setButtonVariant(_cancel, ButtonVariant::Text);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    row->addWidget(_cancel);
    _confirm = new QPushButton(kLayoutConfirm, actions);
    _confirm->setObjectName(QStringLiteral("materialConfirm"));
    // Keeps the button at least 88 pixels wide even when its text is short or empty.
    _confirm->setMinimumWidth(88);
    setButtonVariant(_confirm, ButtonVariant::Filled);
    connect(_confirm, &QPushButton::clicked, this, &ImportMaterialDialog::startSave);
    // A layout on the button itself keeps the spinner centred whenever the button is resized. The
    // spinner is a child of the button, so it is drawn over the button's text, not beside it.
    auto* inside = new QHBoxLayout(_confirm);
    inside->setContentsMargins(0, 0, 0, 0);
    _confirmSpinner = new BusySpinner(16, 2, AppColors::color(ColorScheme::light().onPrimary), _confirm);
    inside->addWidget(_confirmSpinner, 0, Qt::AlignCenter);
    row->addWidget(_confirm);
    return actions;
}

} // namespace kestrine
