/*
 * Builds the page shown for a routing error: a centred column of an icon, the title, the message
 * and a button that leads to "/". The labels and the button are children of the page and are
 * deleted with it. After construction the only thing left to happen is the button's click, which
 * goes to the navigator passed in.
 */
#include "app/pages/route_error_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/navigation/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {
// The router's own labels stay English, like every built-in label of the toolkit.
const QString kHomeLabel = QStringLiteral("Home");
} // namespace

RouteErrorPage::RouteErrorPage(const QString& title, const QString& message, Navigator* navigator, QWidget* parent)
    : QWidget(parent)
    , _title(title)
    , _message(message)
{
    setObjectName(QStringLiteral("routeErrorPage"));
    setAutoFillBackground(true);
    const ColorScheme& scheme = ColorScheme::light();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    // This stretch and the equal one at the end share the spare height, which keeps the column in
    // the middle.
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon({ icons::kErrorOutline, IconStyle::Filled }, AppColors::color(scheme.error))
                        .pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("routeErrorTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(AppTypography::font(AppTypography::Role::TitleLarge));
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);

    auto* messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("routeErrorMessage"));
    // QLabel otherwise guesses whether its text is rich, and a message that quotes something like
    // <b> would lose those characters.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    messageLabel->setAlignment(Qt::AlignCenter);
    // Lets a long message break over several lines instead of forcing the page to be as wide as
    // the text.
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(messageLabel);

    auto* home = new QPushButton(kHomeLabel, this);
    home->setObjectName(QStringLiteral("routeErrorHome"));
    setButtonVariant(home, ButtonVariant::Text);
    // The page does not own the navigator. The guarded pointer turns null if the navigator is
    // destroyed first, and a click then does nothing, as it does when null was passed in.
    QPointer<Navigator> target = navigator;
    connect(home, &QPushButton::clicked, this, [target]() {
        if (target) {
            target->go(QStringLiteral("/"));
        }
    });
    // The alignment keeps the button at its own width; without it the layout would stretch it
    // across the column.
    layout->addWidget(home, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

} // namespace kestrine
