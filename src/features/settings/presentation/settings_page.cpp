/*
 * Switches between a spinner, a load error, a sign-in prompt and the settings form as the session
 * changes, and runs the form's actions as coroutines. Each action checks a busy flag, copies what
 * it needs, waits for the service, checks that the page still exists, and then shows the outcome
 * and emits actionFinished. The values last loaded are remembered beside the form, so that a
 * refill after a save leaves newer typing alone. A picked avatar waits in the page until a profile
 * save uploads it.
 */
#include "features/settings/presentation/settings_page.h"

#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/config/service_image_url.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/session/account_guard.h"
#include "core/session/file_dialog_providers.h"
#include "features/auth/auth_providers.h"
#include "features/settings/presentation/avatar_file_pick.h"
#include "features/settings/presentation/english_level_section.h"
#include "features/settings/presentation/llm_settings_section.h"
#include "features/settings/presentation/password_section.h"
#include "features/settings/presentation/profile_settings_section.h"
#include "features/settings/presentation/settings_avatar.h"
#include "features/settings/presentation/settings_content.h"
#include "features/settings/presentation/settings_login_prompt.h"
#include "features/settings/presentation/settings_message_card.h"
#include "features/settings/presentation/shoot_settings_section.h"
#include "shared/images/image_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kSettingsTitle = QStringLiteral("设置");
// The four failure texts are prefixes: the error's own text is appended to them.
const QString kSettingsLoadFailed = QStringLiteral("加载失败: ");
const QString kSettingsSaveFailed = QStringLiteral("保存失败: ");
const QString kSettingsChangeFailed = QStringLiteral("修改失败: ");
const QString kSettingsResetFailed = QStringLiteral("恢复失败: ");
const QString kSettingsProfileSaved = QStringLiteral("资料已更新");
const QString kSettingsAvatarReset = QStringLiteral("已恢复默认头像");
const QString kSettingsPasswordChanged = QStringLiteral("密码已修改");
const QString kSettingsPasswordMissing = QStringLiteral("请填写旧密码和新密码");
const QString kSettingsAvatarTooLarge = QStringLiteral("头像不能超过 2MB");
const QString kSettingsLlmSaved = QStringLiteral("LLM 设置已更新");
const QString kSettingsAvatarFallbackName = QStringLiteral("avatar.png");

} // namespace

// The layout comes first, because the connections, the session display and the queued load all use
// the sections it creates. Without a container there is no subscription, no learner watcher and no
// held work, and the actions that need a container return at once.
SettingsPage::SettingsPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("settingsPage"));
    setupLayout();
    connectSections();
    if (_context.container) {
        _sessionSubscription = _context.container->listen(
            sessionControllerProvider, [this](const auto&, const auto&) { showSession(); });
        // Another learner's page: that learner's values, and no picture picked by the one before.
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
        setupHeldWork();
    }
    // Picks the view for the session as it is now, without waiting for the first change.
    showSession();
    // The form shows its starting values first; the reload runs once the page is up.
    QMetaObject::invokeMethod(
        this, [this] { refreshAndLoad(); }, Qt::QueuedConnection);
}

SettingsPage::~SettingsPage() = default;

SettingsMessageCard* SettingsPage::successCard() const
{
    return _content->successCard();
}

SettingsMessageCard* SettingsPage::errorCard() const
{
    return _content->errorCard();
}

QWidget* SettingsPage::currentView() const
{
    return _views->currentWidget();
}

// Creates all four views up front; showSession then only switches between them. The section
// pointers are copied from the content, which goes on owning the sections.
void SettingsPage::setupLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageAppBar(kSettingsTitle, _context.navigator, this));
    _views = new QStackedWidget(this);

    _loading = new QWidget(_views);
    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(
        new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary), _loading), 0, Qt::AlignCenter);
    _views->addWidget(_loading);

    _loadError = new QLabel(_views);
    _loadError->setObjectName(QStringLiteral("settingsLoadError"));
    _loadError->setAlignment(Qt::AlignCenter);
    _loadError->setTextFormat(Qt::PlainText);
    _loadError->setWordWrap(true);
    _views->addWidget(_loadError);

    _prompt = new SettingsLoginPrompt(_views);
    connect(_prompt, &SettingsLoginPrompt::loginClicked, this, [this] {
        // A page opened without a navigator ignores the click.
        if (_context.navigator) {
            _context.navigator->replace(locations::login());
        }
    });
    _views->addWidget(_prompt);

    _content = new SettingsContent(_views);
    _views->addWidget(_content);
    _profile = _content->profileSection();
    _level = _content->levelSection();
    _password = _content->passwordSection();
    _llm = _content->llmSection();
    _shoot = new ShootSettingsSection(_context.container, _content);
    // The slot is nested in the column's layout, so this also moves the section from the content
    // widget to the column.
    _content->quickCaptureSlot()->addWidget(_shoot);
    layout->addWidget(_views, 1);
}

void SettingsPage::connectSections()
{
    // Each action is a member coroutine; the lambdas only start it.
    connect(_profile, &ProfileSettingsSection::avatarClicked, this, [this] { pickAvatar(); });
    connect(_profile, &ProfileSettingsSection::saveClicked, this, [this] { saveProfile(); });
    connect(_profile, &ProfileSettingsSection::resetClicked, this, [this] { resetAvatar(); });
    connect(_password, &PasswordSection::changeClicked, this, [this] { savePassword(); });
    connect(_llm, &LlmSettingsSection::saveClicked, this, [this] { saveLlmSettings(); });
}

// Chooses the view from the session's state. An error counts only once loading has ended, and a
// session that is reloading but still has a value keeps its view, so a reload does not flash the
// spinner over the form.
void SettingsPage::showSession()
{
    const AsyncValue<SessionSnapshot> session = _context.container
        ? _context.container->read(sessionControllerProvider)
        : AsyncValue<SessionSnapshot>::data(SessionSnapshot::local());
    if (session.hasError() && !session.isLoading()) {
        _loadError->setText(kSettingsLoadFailed + session.errorText());
        _views->setCurrentWidget(_loadError);
        return;
    }
    if (!session.hasValue()) {
        _views->setCurrentWidget(_loading);
        return;
    }
    const SessionSnapshot& snapshot = session.value();
    // The cast gives both branches one type, since the two views are different widget classes.
    _views->setCurrentWidget(snapshot.isSignedIn() ? static_cast<QWidget*>(_content) : _prompt);
    // Only the avatar follows the session here. The fields are not refilled, so a session change
    // does not wipe what is being typed.
    showAvatar();
}

// Returns a copy, so the caller's user stays the same even if the session changes later. Empty
// without a container, without a session value or without a signed-in user.
std::optional<UserSession> SettingsPage::sessionUser() const
{
    if (!_context.container) {
        return std::nullopt;
    }
    const AsyncValue<SessionSnapshot> session = _context.container->read(sessionControllerProvider);
    return session.hasValue() ? session.value().user : std::nullopt;
}

// Overwrites the fields whether or not they were edited, unlike reloadUnedited. Without a user the
// form and the remembered values stay as they are.
void SettingsPage::loadUserData()
{
    const std::optional<UserSession> user = sessionUser();
    if (!user) {
        return;
    }
    loadProfile(*user);
    loadLlm(*user);
}

// A section counts as unedited while its fields equal the remembered values. If "Ann" at level 3
// was saved and the field now reads "Anna", the remembered values become "Ann" and 3, the
// comparison fails, and "Anna" stays as an unsaved edit. The profile and the language-model
// settings are compared separately.
void SettingsPage::reloadUnedited(std::optional<ProfileValues> savedProfile, std::optional<LlmSettingsValues> savedLlm)
{
    // Done before the user is looked up, so that saved values count as loaded even when no user is
    // there to refill from.
    if (savedProfile) {
        _loadedProfile = *savedProfile;
    }
    if (savedLlm) {
        _loadedLlm = *savedLlm;
    }
    const std::optional<UserSession> user = sessionUser();
    if (!user) {
        return;
    }
    // What the learner typed and has not saved stays, whichever section was saved.
    if (currentProfile() == _loadedProfile) {
        loadProfile(*user);
    }
    if (llmSection()->form().values() == _loadedLlm) {
        loadLlm(*user);
    }
}

void SettingsPage::loadProfile(const UserSession& user)
{
    profileSection()->nicknameField()->setText(user.nickname.value_or(QString()));
    levelSection()->setLevel(user.englishLevel);
    // Read back from the fields and not taken from the user, so that a field adjusting a value, or
    // a missing nickname shown as empty text, does not look like an edit.
    _loadedProfile = currentProfile();
}

// The form takes the user's values first, then the section is refreshed, and the result is
// remembered as unedited.
void SettingsPage::loadLlm(const UserSession& user)
{
    llmSection()->form().load(user);
    llmSection()->refresh();
    _loadedLlm = llmSection()->form().values();
}

SettingsPage::ProfileValues SettingsPage::currentProfile() const
{
    return ProfileValues { profileSection()->nicknameField()->text(), levelSection()->level() };
}

// A missing user, a missing avatar and an empty avatar path all count as no avatar.
bool SettingsPage::hasAvatar() const
{
    const std::optional<UserSession> user = sessionUser();
    const QString avatar = user && user->avatar ? *user->avatar : QString();
    qCDebug(lcSettingsPage).noquote() << QStringLiteral("[SettingsPage] _hasAvatar -> avatar=\"%1\"").arg(avatar);
    return !avatar.isEmpty();
}

QString SettingsPage::resolveImageUrl(const QString& path) const
{
    const AppConfig config = _context.container ? _context.container->read(appConfigProvider) : AppConfig();
    const QString resolved = resolveServiceImageUrl(config, path);
    // The comparison only chooses the log line; the resolved address is returned either way.
    if (resolved == path) {
        qCDebug(lcSettingsPage).noquote()
            << QStringLiteral("[SettingsPage] _resolveImageUrl -> unchanged raw=\"%1\"").arg(path);
    } else {
        qCDebug(lcSettingsPage).noquote()
            << QStringLiteral("[SettingsPage] _resolveImageUrl -> joined with origin raw=\"%1\" resolved=\"%2\"")
                   .arg(path, resolved);
    }
    return resolved;
}

// A picked picture wins over the stored one, and the stored one over none. The reset button needs
// a stored avatar and no picked picture: with both, the picked picture shows and the button is
// hidden. Call this after each change to the pending picture, since nothing else redraws it.
void SettingsPage::showAvatar()
{
    SettingsAvatar* avatar = profileSection()->avatar();
    const bool stored = hasAvatar();
    profileSection()->setResetShown(stored && !_pendingAvatar);
    if (_pendingAvatar) {
        avatar->showPicked(_pendingAvatar->image, _pendingAvatar->fileName);
        return;
    }
    const std::optional<UserSession> user = sessionUser();
    const QString raw = user && user->avatar ? *user->avatar : QString();
    if (!stored) {
        avatar->showNone(raw);
        return;
    }
    std::shared_ptr<NetworkImageLoader> loader
        = _context.container ? _context.container->read(networkImageLoaderProvider) : nullptr;
    avatar->showStored(raw, resolveImageUrl(raw), std::move(loader));
}

// Sets both cards at once, and an empty value hides its card. A caller that wants to keep an
// earlier success passes the card's current message back in.
void SettingsPage::setPageMessages(std::optional<QString> success, std::optional<QString> error)
{
    successCard()->setMessage(success);
    errorCard()->setMessage(error);
}

// Keeps the flag that the guards read and the section's saving state in step.
void SettingsPage::setProfileBusy(bool busy)
{
    _profileBusy = busy;
    profileSection()->setSaving(busy);
}

QCoro::Task<> SettingsPage::refreshAndLoad()
{
    // The page may be destroyed while the coroutine waits. The pointer then becomes null, and no
    // member may be touched before it is checked.
    QPointer<SettingsPage> self(this);
    ProviderContainer* container = _context.container;
    if (container) {
        try {
            SessionController& controller = container->notifier(sessionControllerProvider);
            QCoro::Task<> reload = controller.fetchMe();
            co_await std::move(reload);
        } catch (...) {
            // The form is filled from the session as it was.
        }
    }
    if (!self) {
        co_return;
    }
    loadUserData();
    // Set before the signal, so a slot that asks hasLoaded gets true.
    _loaded = true;
    Q_EMIT loaded();
    // The draft is offered after the fill, because loading the profile overwrites the nickname and
    // the level.
    if (_held) {
        _held->offer();
    }
}

// The early returns emit no actionFinished. Once the dialog has been started, every outcome emits
// it if the page still exists; one that is neither a failure, too large nor picked changes no
// message and no picture.
QCoro::Task<> SettingsPage::pickAvatar()
{
    if (_profileBusy || _picking || !_context.container) {
        co_return;
    }
    std::shared_ptr<platform::FileSelector> selector = _context.container->read(fileSelectorProvider);
    if (!selector) {
        co_return;
    }
    // Set before the wait, so a second click while the dialog is open returns at the guard.
    _picking = true;
    QPointer<SettingsPage> self(this);
    AvatarPick pick;
    std::exception_ptr failure;
    try {
        auto picking = pickAvatarFile(std::move(selector), kAvatarMaxBytes);
        pick = co_await std::move(picking);
    } catch (...) {
        // Kept for later, so that the check for a destroyed page comes before the failure is
        // shown.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _picking = false;
    if (failure) {
        setPageMessages(successCard()->message(), errorText(failure));
    } else if (pick.outcome == AvatarPick::Outcome::TooLarge) {
        // An earlier picked picture stays.
        setPageMessages(successCard()->message(), kSettingsAvatarTooLarge);
    } else if (pick.outcome == AvatarPick::Outcome::Picked) {
        _pendingAvatar = PendingAvatar { std::move(pick.bytes), std::move(pick.fileName), std::move(pick.image) };
        setPageMessages(successCard()->message(), std::nullopt);
        showAvatar();
    }
    Q_EMIT actionFinished();
}

QCoro::Task<> SettingsPage::saveProfile()
{
    if (_profileBusy || !_context.container) {
        co_return;
    }
    QPointer<SettingsPage> self(this);
    ProviderContainer* container = _context.container;
    setPageMessages(std::nullopt, std::nullopt);
    setProfileBusy(true);
    // The learner can go on typing during the wait. This copy is what gets sent, and later what
    // counts as loaded.
    const ProfileValues saved = currentProfile();
    std::optional<PendingAvatar> pending = _pendingAvatar;
    // The picture and the profile are the learner's who saved, also after the upload waited.
    const LearnerKey key = _learner.key();
    const AccountGuard learner = key.guard();
    std::shared_ptr<AccountSettingsService> service = container->read(accountSettingsServiceProvider);
    std::exception_ptr failure;
    try {
        // The picture goes first; if its upload throws, the profile update is skipped and the
        // whole save counts as failed.
        if (pending) {
            const QString name = pending->fileName.isEmpty() ? kSettingsAvatarFallbackName : pending->fileName;
            QCoro::Task<QString> upload = service->uploadAvatar(pending->bytes, name);
            co_await std::move(upload);
        }
        SessionController& controller = container->notifier(sessionControllerProvider);
        QCoro::Task<> update = controller.updateProfile(learner, saved.level, saved.nickname);
        co_await std::move(update);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Runs before the guard is checked, so it also covers a learner who has left, by the key taken
    // at the start.
    if (!failure) {
        // A draft of the profile kept meanwhile is spent.
        _held->saved(key);
    }
    if (failure) {
        // The picked picture stays, so the next save sends it again.
        setPageMessages(std::nullopt, kSettingsSaveFailed + errorText(failure));
    } else if (!learner.holds()) {
        // Saved for the learner who left: the page is the next learner's now, whose values stay as
        // loaded (and count as unedited).
        setPageMessages(std::nullopt, kSettingsSaveFailed + AccountWriteRefused().toString());
    } else {
        _pendingAvatar.reset();
        setPageMessages(kSettingsProfileSaved, std::nullopt);
        reloadUnedited(saved, std::nullopt);
        showAvatar();
    }
    // Cleared before the signal, so a slot can start another save.
    setProfileBusy(false);
    Q_EMIT actionFinished();
}

// Unlike a save, this leaves the old messages in place until the outcome is known.
QCoro::Task<> SettingsPage::resetAvatar()
{
    if (_resetBusy || !_context.container) {
        co_return;
    }
    QPointer<SettingsPage> self(this);
    ProviderContainer* container = _context.container;
    _resetBusy = true;
    profileSection()->setResetting(true);
    std::exception_ptr failure;
    try {
        // Taken before the first wait, so it stands for the learner who asked for the reset.
        const AccountGuard learner = _learner.key().guard();
        std::shared_ptr<AccountSettingsService> service = container->read(accountSettingsServiceProvider);
        QCoro::Task<> reset = service->resetAvatar();
        co_await std::move(reset);
        // Reset at the service for its learner; a session that ended meanwhile is not reloaded.
        if (learner.holds()) {
            SessionController& controller = container->notifier(sessionControllerProvider);
            QCoro::Task<> reload = controller.fetchMe(learner);
            co_await std::move(reload);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // An earlier success stays above the failure.
        setPageMessages(successCard()->message(), kSettingsResetFailed + errorText(failure));
    } else {
        // The reset also drops a picture that was picked but not saved.
        _pendingAvatar.reset();
        setPageMessages(kSettingsAvatarReset, std::nullopt);
        // With nothing saved, the remembered values stay, and only sections still equal to them
        // are filled again.
        reloadUnedited(std::nullopt, std::nullopt);
        showAvatar();
    }
    _resetBusy = false;
    profileSection()->setResetting(false);
    Q_EMIT actionFinished();
}

QCoro::Task<> SettingsPage::savePassword()
{
    if (_passwordBusy || !_context.container) {
        co_return;
    }
    QPointer<SettingsPage> self(this);
    ProviderContainer* container = _context.container;
    setPageMessages(std::nullopt, std::nullopt);
    // Spaces count as content: the service decides what a password may be.
    const QString oldPassword = passwordSection()->oldPasswordField()->text();
    const QString newPassword = passwordSection()->newPasswordField()->text();
    // Checked before the busy state is set, so this return has nothing to undo. A single space is
    // not empty and goes on to the service.
    if (oldPassword.isEmpty() || newPassword.isEmpty()) {
        setPageMessages(std::nullopt, kSettingsPasswordMissing);
        Q_EMIT actionFinished();
        co_return;
    }
    _passwordBusy = true;
    passwordSection()->setChanging(true);
    std::exception_ptr failure;
    try {
        std::shared_ptr<AccountSettingsService> service = container->read(accountSettingsServiceProvider);
        // The new password is the first argument and the old one the second.
        QCoro::Task<> change = service->changePassword(newPassword, oldPassword);
        co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setPageMessages(std::nullopt, kSettingsChangeFailed + errorText(failure));
    } else {
        setPageMessages(kSettingsPasswordChanged, std::nullopt);
        // Cleared only on success; after a failure the entries stay for another try.
        passwordSection()->clearFields();
    }
    _passwordBusy = false;
    passwordSection()->setChanging(false);
    Q_EMIT actionFinished();
}

// Reports in the section's own messages, not in the page's cards.
QCoro::Task<> SettingsPage::saveLlmSettings()
{
    if (_llmBusy || !_context.container) {
        co_return;
    }
    QPointer<SettingsPage> self(this);
    ProviderContainer* container = _context.container;
    LlmSettingsSection* section = llmSection();
    section->setMessages(std::nullopt, std::nullopt);
    section->refresh();
    if (const std::optional<QString> invalid = section->form().validationError()) {
        section->setMessages(std::nullopt, *invalid);
        Q_EMIT actionFinished();
        co_return;
    }
    // Two copies are needed: the form's values are what reloadUnedited later compares with, while
    // the values from toSave are what the service receives.
    const LlmSettingsValues edited = section->form().values();
    const LlmSettingsValues sent = section->form().toSave();
    _llmBusy = true;
    section->setSaving(true);
    std::exception_ptr failure;
    const AccountGuard learner = _learner.key().guard();
    try {
        SessionController& controller = container->notifier(sessionControllerProvider);
        QCoro::Task<> update = controller.updateLlmSettings(
            learner, sent.apiKey, sent.endpoint, sent.maxTokens, sent.model, sent.provider, sent.temperature);
        co_await std::move(update);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        section->setMessages(std::nullopt, kSettingsSaveFailed + errorText(failure));
    } else if (!learner.holds()) {
        // As for the profile: the next learner's settings stay as loaded.
        section->setMessages(std::nullopt, kSettingsSaveFailed + AccountWriteRefused().toString());
    } else {
        section->setMessages(kSettingsLlmSaved, std::nullopt);
        reloadUnedited(std::nullopt, edited);
    }
    _llmBusy = false;
    section->setSaving(false);
    Q_EMIT actionFinished();
}

} // namespace kestrine
