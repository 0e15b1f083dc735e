/*
 * Stateless functions that build small Qt widgets under the parent they are given, which then owns
 * them. The label and icon helpers are the base pieces; badges, author line and cards are put
 * together from them, and the sidebar card starts from the shadow card. Colours that go into a
 * style sheet pass through one conversion to text first. Where a sheet selects by object name, the
 * name set in code and the one in the sheet must change together. Remote pictures need the
 * container for the configuration and the image loader, and without it the placeholder stays.
 */
#include "features/community/presentation/detail/note_detail_widgets.h"

#include "core/config/config_providers.h"
#include "core/config/service_image_url.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/providers/provider_container.h"
#include "features/community/domain/note_detail_rules.h"
#include "features/community/presentation/community_style.h"
#include "shared/images/image_providers.h"
#include "shared/images/network_image_loader.h"
#include "shared/images/network_image_view.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/styled_label.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine::note_detail_widgets {

namespace {

const QString kNoteDetailAnonymous = QStringLiteral("匿名");
const QString kNoteDetailFree = QStringLiteral("免费");

// Gives the colour as "#AARRGGBB", a form Qt style sheets accept, so a translucent colour keeps
// its alpha; the plain name() would drop it.
QString noteDetailCss(QRgb color)
{
    return AppColors::color(color).name(QColor::HexArgb);
}

} // namespace

QLabel* label(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent, bool wrap)
{
    QLabel* result = styledLabel(text, role, color, parent);
    result->setWordWrap(wrap);
    return result;
}

QLabel* icon(char16_t glyph, int size, QRgb color, QWidget* parent)
{
    return iconLabel(glyph, size, color, parent);
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(noteDetailCss(ColorScheme::light().outlineVariant)));
    return line;
}

// Returns null when noteTagChips leaves nothing, so a caller must test the result before adding it
// to a layout. The test comes before the box is made, so no empty widget is left behind under the
// parent.
QWidget* tagChips(const QString& tags, QWidget* parent)
{
    const QStringList chips = noteTagChips(tags);
    if (chips.isEmpty()) {
        return nullptr;
    }
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("noteTags"));
    // Passing the box to the layout installs it there; the chips are children of the same box and
    // go away with it.
    auto* flow = new FlowLayout(box, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    const ColorScheme& scheme = ColorScheme::light();
    for (const QString& text : chips) {
        QLabel* chip = label(text, AppTypography::Role::LabelSmall, scheme.onSurfaceVariant, box);
        chip->setObjectName(QStringLiteral("noteTag"));
        chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; padding: 2px 8px;")
                                .arg(noteDetailCss(scheme.surfaceContainerHigh)));
        flow->addWidget(chip);
    }
    return box;
}

QWidget* priceBadge(double price, QWidget* parent)
{
    auto* badge = new QFrame(parent);
    badge->setObjectName(QStringLiteral("notePriceBadge"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    // Zero and negative prices both count as free. This one flag picks text, colours and lock icon
    // together, so they cannot disagree.
    const bool paid = price > 0;
    const QRgb text = paid ? ColorScheme::light().primary : CommunityStyle::kSuccessText;
    const QRgb ground = paid ? ColorScheme::light().primaryContainer : CommunityStyle::kSuccessGround;
    // The selector names the badge, so the tint and the rounding do not spread to the icon and the
    // label inside it.
    badge->setStyleSheet(
        QStringLiteral("QFrame#notePriceBadge { background: %1; border-radius: 12px; }").arg(noteDetailCss(ground)));
    row->addWidget(icon(paid ? kIconLock : kIconLockOpen, 14, text, badge));
    QLabel* amount = label(paid ? notePriceText(price) : kNoteDetailFree, AppTypography::Role::LabelLarge, text, badge);
    amount->setObjectName(QStringLiteral("notePriceText"));
    QFont font = amount->font();
    font.setBold(true);
    amount->setFont(font);
    row->addWidget(amount);
    // Holds the badge at its size hint; otherwise a wide row or column could stretch the tinted
    // ground beyond the text.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// The placeholder is set first and a source only when there is both a path and a container, so a
// missing picture shows the person icon.
QWidget* avatar(const QString& path, int size, ProviderContainer* container, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* view = new NetworkImageView(NetworkImageView::Shape::Circle, parent);
    view->setFixedSize(size, size);
    // The icon takes two thirds of the diameter in integer arithmetic: 24 gives 16.
    view->setPlaceholder(
        kIconPerson, size * 2 / 3, AppColors::color(scheme.outline), AppColors::color(scheme.surfaceContainerHigh));
    if (!path.isEmpty() && container) {
        view->setSource(resolveServiceImageUrl(container->read(appConfigProvider), path),
            container->read(networkImageLoaderProvider));
    }
    return view;
}

QWidget* authorLine(const DiscussNote& note, ProviderContainer* container, QWidget* parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(avatar(note.userAvatar, 24, container, line));
    QLabel* name = label(note.userName.isEmpty() ? kNoteDetailAnonymous : note.userName,
        AppTypography::Role::LabelLarge, scheme.onSurface, line);
    name->setObjectName(QStringLiteral("noteAuthor"));
    row->addWidget(name);
    QLabel* time
        = label(noteDetailTime(note.createdTime), AppTypography::Role::LabelSmall, scheme.onSurfaceVariant, line);
    time->setObjectName(QStringLiteral("noteTime"));
    row->addWidget(time);
    // Takes the spare width, so avatar, name and time stay together at the left.
    row->addStretch(1);
    return line;
}

// Both variants share one base sheet; the choice is between a graphics effect and a border written
// into that sheet.
QFrame* shadowCard(QWidget* parent, int radius, bool shadow)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("noteDetailCard"));
    card->setStyleSheet(QStringLiteral("QFrame#noteDetailCard { background: %1; border-radius: %2px; }")
                            .arg(noteDetailCss(ColorScheme::light().surface))
                            .arg(radius));
    if (shadow) {
        // The card takes ownership of the effect. Black at alpha 20 of 255 is about 8 percent,
        // moved 2 pixels down.
        auto* effect = new QGraphicsDropShadowEffect(card);
        effect->setBlurRadius(12);
        effect->setOffset(0, 2);
        effect->setColor(QColor(0, 0, 0, 20));
        card->setGraphicsEffect(effect);
    } else {
        // Inserts the border by replacing the text "; border-radius" in the sheet set above. That
        // text must stay exactly as it is there: if the base sheet is reworded, nothing matches
        // and the card silently loses its frame.
        card->setStyleSheet(card->styleSheet().replace(QStringLiteral("; border-radius"),
            QStringLiteral("; border: 1px solid %1; border-radius")
                .arg(noteDetailCss(ColorScheme::light().outlineVariant))));
    }
    return card;
}

// Takes over both widgets it is handed: `content` and `trailing` are reparented into the card and
// deleted with it. `content` must not be null, while `trailing` may be.
QWidget* sidebarCard(
    char16_t glyph, const QString& title, QWidget* content, QWidget* parent, int padding, QWidget* trailing)
{
    const ColorScheme& scheme = ColorScheme::light();
    QFrame* card = shadowCard(parent, 12);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 10, 8, 6);
    header->setSpacing(6);
    header->addWidget(icon(glyph, 16, scheme.outline, card));
    QLabel* heading = label(title, AppTypography::Role::LabelMedium, scheme.outline, card);
    heading->setObjectName(QStringLiteral("sidebarCardTitle"));
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    // The stretch gives the title the remaining width, which pushes `trailing` to the right edge.
    header->addWidget(heading, 1);
    if (trailing) {
        trailing->setParent(card);
        header->addWidget(trailing);
    }
    column->addLayout(header);
    auto* holder = new QWidget(card);
    auto* inset = new QVBoxLayout(holder);
    // The top inset is half the padding because the header already leaves 6 pixels below itself:
    // with a padding of 12, 6 and 6 add up to the 12 used on the other sides.
    inset->setContentsMargins(padding, padding / 2, padding, padding);
    content->setParent(holder);
    inset->addWidget(content);
    column->addWidget(holder);
    return card;
}

QPushButton* linkButton(const QString& text, QRgb color, AppTypography::Role role, QWidget* parent, bool underline)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = AppTypography::font(role);
    font.setUnderline(underline);
    button->setFont(font);
    // The sheet removes the button's frame and ground and sets no font, so the font with its
    // optional underline, set above, stays in force.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: %1; border: none; background: transparent; text-align: left; padding: 2px 0; }")
                              .arg(noteDetailCss(color)));
    return button;
}

} // namespace kestrine::note_detail_widgets
