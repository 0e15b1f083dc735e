/*
 * Stacks two masked fields and a button, and passes the button's click on as changeClicked without
 * reading the texts. The listener can fetch them through the field accessors. The section does not
 * follow the progress of a change itself: it is told through setChanging, and the fields keep
 * their texts until clearFields is called.
 */
#include "features/settings/presentation/password_section.h"

#include "core/design_system/widgets/button_variant.h"
#include "features/settings/presentation/settings_fields.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kPasswordTitle = QStringLiteral("修改密码");
const QString kPasswordOldLabel = QStringLiteral("原密码");
const QString kPasswordOldHint = QStringLiteral("请输入原密码");
const QString kPasswordNewLabel = QStringLiteral("新密码");
const QString kPasswordNewHint = QStringLiteral("至少 6 位");
const QString kPasswordChange = QStringLiteral("修改密码");

} // namespace

PasswordSection::PasswordSection(QWidget* parent)
    : SettingsSectionCard(kPasswordTitle, 0, parent)
{
    setObjectName(QStringLiteral("passwordSection"));
    body()->addWidget(settingsFieldLabel(kPasswordOldLabel, this));
    _old = settingsSecretField(kPasswordOldHint, QStringLiteral("oldPasswordField"), this);
    body()->addWidget(_old);
    body()->addWidget(settingsFieldLabel(kPasswordNewLabel, this));
    _new = settingsSecretField(kPasswordNewHint, QStringLiteral("newPasswordField"), this);
    body()->addWidget(_new);
    _change = new QPushButton(kPasswordChange, this);
    _change->setObjectName(QStringLiteral("changePasswordButton"));
    setButtonVariant(_change, ButtonVariant::Outlined);
    _change->setCursor(Qt::PointingHandCursor);
    connect(_change, &QPushButton::clicked, this, &PasswordSection::changeClicked);
    body()->addWidget(_change);
}

// A disabled button emits no click, which prevents a second request while one is running; both
// fields stay editable.
void PasswordSection::setChanging(bool changing)
{
    _change->setEnabled(!changing);
}

// Empties both fields but leaves the button's state alone, so setChanging(false) is still needed
// after a change.
void PasswordSection::clearFields()
{
    _old->clear();
    _new->clear();
}

} // namespace kestrine
