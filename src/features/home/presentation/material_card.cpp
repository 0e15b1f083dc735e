/*
 * Builds the card of one material: a cover that takes the spare height, and below it the texts,
 * tags and action button. The widgets are made once, in the constructor, from the card's own copy
 * of the material. isBook() picks the tag, the button and the target of a click: a book's button
 * copies it to the notes while the card opens the book reader, and for anything else both lead to
 * openReader(). Editing and deleting are only announced as signals, so the owner of the card has
 * to carry them out.
 */
#include "features/home/presentation/material_card.h"

#include "core/config/config_providers.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "features/books/books_providers.h"
#include "features/home/domain/material_cover.h"
#include "features/home/presentation/add_to_notebook_button.h"
#include "features/home/presentation/home_style.h"
#include "features/home/presentation/material_cover_view.h"
#include "shared/images/image_providers.h"
#include "shared/widgets/destructive_menu.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kestrine {

namespace {

const QString kCardBookTag = QStringLiteral("书籍");
const QString kCardArticleTag = QStringLiteral("文章");
const QString kCardRead = QStringLiteral("资料阅读");
const QString kCardEdit = QStringLiteral("编辑");
const QString kCardDelete = QStringLiteral("删除");

constexpr char16_t kCardMoreIcon = 0xe5d4; // more_vert
constexpr char16_t kCardOpenIcon = 0xe89e; // open_in_browser
constexpr int kCardMenuSize = 26;

QLabel* cardTag(const QString& text, const QColor& ink, const QColor& ground, QWidget* parent)
{
    auto* tag = new QLabel(text, parent);
    tag->setObjectName(QStringLiteral("materialTag"));
    // The suffix tag's text comes from the material, and plain text keeps QLabel from reading it
    // as markup.
    tag->setTextFormat(Qt::PlainText);
    tag->setFont(AppTypography::font(AppTypography::Role::LabelSmall));
    tag->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 6px; }")
                           .arg(ink.name(), ground.name()));
    return tag;
}

ElidedLabel* cardText(int lines, AppTypography::Role role, QRgb color, QWidget* parent)
{
    auto* label = new ElidedLabel(lines, parent);
    label->setFont(AppTypography::font(role));
    label->setColor(AppColors::color(color));
    return label;
}

} // namespace

MaterialCard::MaterialCard(
    LearningMaterial material, bool withMenu, PageContext context, LearnerKey learner, QWidget* parent)
    : AppCard(parent)
    , _material(std::move(material))
    , _context(context)
    , _learner(std::move(learner))
{
    setObjectName(QStringLiteral("materialCard"));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    // One pixel stays free all round; the cover view rounds its top corners by one less than the
    // card's radius to fit inside it.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    // The placeholder, the kind tag, the action button and the tap all follow `isBook`: an imported
    // EPUB carries its extension as its type and is a book all the same.
    _cover = new MaterialCoverView(_material.isBook(), this);
    // The only stretch in the column: the body keeps the height it needs and the cover gets the
    // rest.
    column->addWidget(_cover, 1);
    column->addWidget(setupBody());
    // The configuration, the image loader and the local store all come from the container, so
    // without one the cover stays on its placeholder.
    if (_context.container) {
        const QString origin = materialApiOrigin(_context.container->read(appConfigProvider).apiBaseUrl.toString());
        _cover->setSource(materialCoverSource(_material, origin), _context.container->read(networkImageLoaderProvider),
            _context.container->read(materialLocalServiceProvider(_learner)));
    }
    // Made after the cover, because the menu button lies on top of it and belongs to no layout.
    if (withMenu) {
        setupMenu();
    }
}

QStringList MaterialCard::tags() const
{
    // setupTags() builds the visible tags from the same two conditions, so a change here has to be
    // made there as well. A book with the suffix "epub" gives "书籍" and "EPUB".
    QStringList tags { _material.isBook() ? kCardBookTag : kCardArticleTag };
    if (!_material.fileSuffix.isEmpty()) {
        tags << _material.fileSuffix.toUpper();
    }
    return tags;
}

QWidget* MaterialCard::setupBody()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(4);
    ElidedLabel* name = cardText(2, AppTypography::Role::TitleSmall, scheme.onSurface, body);
    name->setObjectName(QStringLiteral("materialName"));
    name->setText(_material.name);
    column->addWidget(name);
    const QString author = _material.author.value_or(QString());
    // A missing author and an empty one are treated alike: no line is added, and the cover gains
    // the height. The description below follows the same rule.
    if (!author.isEmpty()) {
        ElidedLabel* line = cardText(1, AppTypography::Role::LabelSmall, AppColors::kIcon, body);
        line->setObjectName(QStringLiteral("materialAuthor"));
        line->setText(author);
        column->addWidget(line);
    }
    if (!_material.description.isEmpty()) {
        ElidedLabel* line = cardText(2, AppTypography::Role::LabelSmall, scheme.onSurfaceVariant, body);
        line->setObjectName(QStringLiteral("materialDescription"));
        line->setText(_material.description);
        column->addWidget(line);
    }
    column->addWidget(setupTags(body));
    if (_material.isBook()) {
        // The button consumes its own mouse events, so pressing it does not also open the card. It
        // gets its own copies of the material and the learner key.
        _action = new AddToNotebookButton(_material, _context, _learner, body);
    } else {
        auto* read = new QPushButton(kCardRead, body);
        read->setObjectName(QStringLiteral("readMaterialButton"));
        read->setFixedHeight(HomeStyle::kActionHeight);
        read->setCursor(Qt::PointingHandCursor);
        read->setFont(AppTypography::font(AppTypography::Role::LabelMedium));
        const QColor ink = AppColors::color(scheme.onPrimary);
        read->setIcon(MaterialIcons::icon({ kCardOpenIcon, IconStyle::Filled }, ink));
        read->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }")
                .arg(AppColors::color(AppColors::kBrand).name(), ink.name()));
        // Goes straight to openReader(), past open(), since this branch is never a book.
        connect(read, &QPushButton::clicked, this, &MaterialCard::openReader);
        _action = read;
    }
    column->addSpacing(2);
    column->addWidget(_action);
    return body;
}

QWidget* MaterialCard::setupTags(QWidget* parent)
{
    auto* tags = new QWidget(parent);
    auto* row = new QHBoxLayout(tags);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    const bool book = _material.isBook();
    row->addWidget(cardTag(book ? kCardBookTag : kCardArticleTag,
        AppColors::color(book ? HomeStyle::kBookTagText : HomeStyle::kArticleTagText),
        AppColors::color(book ? HomeStyle::kBookTagGround : HomeStyle::kArticleTagGround), tags));
    if (!_material.fileSuffix.isEmpty()) {
        row->addWidget(cardTag(_material.fileSuffix.toUpper(), AppColors::color(ColorScheme::light().onSurfaceVariant),
            AppColors::color(ColorScheme::light().surfaceContainer), tags));
    }
    // Takes the leftover width, so the tags keep their natural size at the left.
    row->addStretch(1);
    return tags;
}

void MaterialCard::setupMenu()
{
    _menu = new QToolButton(this);
    _menu->setObjectName(QStringLiteral("materialMenu"));
    _menu->setFixedSize(kCardMenuSize, kCardMenuSize);
    _menu->setIcon(
        MaterialIcons::icon({ kCardMoreIcon, IconStyle::Filled }, AppColors::color(AppColors::kCardBackground)));
    _menu->setIconSize(QSize(18, 18));
    _menu->setCursor(Qt::PointingHandCursor);
    // One press opens the menu; the button has no action of its own.
    _menu->setPopupMode(QToolButton::InstantPopup);
    // The ground's alpha survives only in the HexArgb form; a plain name() would write #000000 and
    // cover the picture. The radius is half the size, 26 / 2 = 13, which makes the button round.
    _menu->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                                        " QToolButton::menu-indicator { image: none; }")
                             .arg(AppColors::color(HomeStyle::kMenuButtonGround).name(QColor::HexArgb))
                             .arg(kCardMenuSize / 2));
    auto* menu = new DestructiveMenu(_menu);
    QAction* edit = menu->addAction(kCardEdit);
    edit->setData(QStringLiteral("edit"));
    QAction* remove = menu->addAction(kCardDelete);
    remove->setData(QStringLiteral("delete"));
    DestructiveMenu::markDestructive(remove);
    // Both signals pass a reference to the card's own material. A directly connected slot that
    // destroys the card must copy the material first.
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT editRequested(_material); });
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT deleteRequested(_material); });
    // setMenu() does not take ownership; the menu is deleted with the button because the button is
    // its parent.
    _menu->setMenu(menu);
    _menu->raise();
}

void MaterialCard::resizeEvent(QResizeEvent* event)
{
    AppCard::resizeEvent(event);
    // Cards made without a menu have a null _menu, and a resize can reach them too.
    if (_menu) {
        // Keeps the button 8 pixels from the top and right edges: on a card 200 wide it sits at x
        // = 200 - 26 - 8 = 166.
        _menu->move(width() - kCardMenuSize - 8, 8);
        _menu->raise();
    }
}

void MaterialCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the card, so dragging off it before letting go opens nothing.
    // Other mouse buttons are ignored.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
    }
}

void MaterialCard::open()
{
    if (!_context.navigator) {
        return;
    }
    // The material travels along with the location in either branch, beside the id that the
    // location is built from.
    if (_material.isBook()) {
        // The reader is told where the book lives: a number alone would name the service's book and
        // this machine's of the same id alike.
        _context.navigator->push(
            locations::bookReader(_material.id,
                _material.ref().isLocal() ? locations::BookPlace::thisMachine : locations::BookPlace::service),
            _material);
    } else {
        openReader();
    }
}

void MaterialCard::openReader()
{
    // Checked again here because the read button calls this without passing through open().
    if (_context.navigator) {
        _context.navigator->push(locations::materialView(_material.id), _material);
    }
}

} // namespace kestrine
