// The settings page when its learner leaves: the profile they edited and did not save is kept as
// their draft and offered back once the page has loaded their values again; passwords and the
// language-model settings (which hold a key) are never kept, and the next learner is told so.
#include "features/settings/presentation/settings_page.h"

#include "core/navigation/locations.h"
#include "features/auth/auth_providers.h"
#include "features/settings/presentation/english_level_section.h"
#include "features/settings/presentation/llm_settings_section.h"
#include "features/settings/presentation/password_section.h"
#include "features/settings/presentation/profile_settings_section.h"
#include "shared/images/image_decoding.h"

#include <QLineEdit>

namespace kestrine {

namespace {

const QString kSettingsHeldWhat = QStringLiteral("个人资料");
const QString kSettingsUnkept = QStringLiteral("密码和语言模型设置");

} // namespace

void SettingsPage::setupHeldWork()
{
    _held = new HeldWork(_context, this, this, _learner,
        { QStringLiteral("settings:profile"), kSettingsHeldWhat, locations::settings() },
        { .held = [this] { return heldProfile(); },
            .clear =
                [this] {
                    // Filled again from the next learner's session, when there is one.
                    profileSection()->nicknameField()->clear();
                    _pendingAvatar.reset();
                    _loadedProfile = currentProfile();
                    passwordSection()->clearFields();
                    // A key typed and not saved goes too, shown or not.
                    llmSection()->form().load(UserSession {});
                    llmSection()->refresh();
                    _loadedLlm = llmSection()->form().values();
                },
            .restore = [this](const Json& draft) { restoreProfile(draft); },
            .unkept = [this] { return unkeptFields(); } });
}

void SettingsPage::learnerChanged()
{
    _held->learnerChanged();
    loadUserData();
    showAvatar();
    _held->offer();
}

std::optional<Json> SettingsPage::heldProfile() const
{
    if (!_loaded || (currentProfile() == _loadedProfile && !_pendingAvatar)) {
        return std::nullopt;
    }
    const ProfileValues profile = currentProfile();
    Json draft { { "nickname", profile.nickname.toStdString() }, { "level", profile.level } };
    if (_pendingAvatar) {
        draft["avatar"] = Json { { "fileName", _pendingAvatar->fileName.toStdString() },
            { "bytes", _pendingAvatar->bytes.toBase64().toStdString() } };
    }
    return draft;
}

std::optional<QString> SettingsPage::unkeptFields() const
{
    const bool typedPassword = !passwordSection()->oldPasswordField()->text().isEmpty()
        || !passwordSection()->newPasswordField()->text().isEmpty();
    const bool editedLlm = _loaded && llmSection()->form().values() != _loadedLlm;
    return typedPassword || editedLlm ? std::optional<QString>(kSettingsUnkept) : std::nullopt;
}

void SettingsPage::restoreProfile(const Json& draft)
{
    if (_profileBusy) {
        return;
    }
    profileSection()->nicknameField()->setText(json::readString(draft, "nickname"));
    levelSection()->setLevel(int(json::readInt(draft, "level", _loadedProfile.level)));
    if (const Json* avatar = json::readObject(draft, "avatar")) {
        const QByteArray bytes = QByteArray::fromBase64(json::readString(*avatar, "bytes").toLatin1());
        const QImage image = decodeImageWithin(bytes);
        if (!bytes.isEmpty() && bytes.size() <= kAvatarMaxBytes && !image.isNull()) {
            _pendingAvatar = PendingAvatar { bytes, json::readString(*avatar, "fileName"), image };
        }
    }
    showAvatar();
}

} // namespace kestrine
