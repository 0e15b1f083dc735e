#include "features/profile/presentation/profile_user_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/auth/domain/entities/user_session.h"
#include "features/profile/presentation/profile_style.h"
#include "shared/images/network_image_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kUserCardLocalName = QStringLiteral("本地学习者");
const QString kUserCardNoName = QStringLiteral("用户");
const QString kUserCardLogin = QStringLiteral("登录");

} // namespace

ProfileUserCard::ProfileUserCard(QWidget* parent)
    : AppCard(parent)
{
    setObjectName(QStringLiteral("profileUserCard"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    _avatar = new NetworkImageView(NetworkImageView::Shape::Circle, this);
    _avatar->setFixedSize(profile_style::kAvatarDiameter, profile_style::kAvatarDiameter);
    _avatar->setPlaceholder(icons::kPerson, profile_style::kAvatarDiameter * 3 / 5,
        AppColors::color(scheme.onPrimaryContainer), AppColors::color(scheme.primaryContainer));
    row->addWidget(_avatar);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addStretch(1);
    _name = new QLabel(this);
    _name->setObjectName(QStringLiteral("profileName"));
    _name->setTextFormat(Qt::PlainText);
    QFont nameFont = AppTypography::font(AppTypography::Role::TitleLarge);
    nameFont.setWeight(QFont::DemiBold);
    _name->setFont(nameFont);
    texts->addWidget(_name);
    _email = new QLabel(this);
    _email->setObjectName(QStringLiteral("profileEmail"));
    _email->setTextFormat(Qt::PlainText);
    _email->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    QPalette palette = _email->palette();
    palette.setColor(QPalette::WindowText, profile_style::muted());
    _email->setPalette(palette);
    texts->addWidget(_email);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    _login = new QPushButton(kUserCardLogin, this);
    _login->setObjectName(QStringLiteral("profileLoginButton"));
    setButtonVariant(_login, ButtonVariant::Text);
    _login->setCursor(Qt::PointingHandCursor);
    connect(_login, &QPushButton::clicked, this, &ProfileUserCard::loginClicked);
    row->addWidget(_login);
}

void ProfileUserCard::showUser(const std::optional<UserSession>& user, bool local)
{
    QString name;
    if (local) {
        name = kUserCardLocalName;
    } else if (user && user->nickname) {
        // A nickname that is there but empty shows as an empty line.
        name = *user->nickname;
    } else if (user && !user->username.isEmpty()) {
        name = user->username;
    } else {
        name = kUserCardNoName;
    }
    _name->setText(name);
    const bool showEmail = !local && user && user->email;
    _email->setText(showEmail ? *user->email : QString());
    _email->setVisible(showEmail);
    _login->setVisible(local);
}

} // namespace kestrine
