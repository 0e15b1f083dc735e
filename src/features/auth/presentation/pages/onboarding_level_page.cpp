/*
 * Lets the learner pick one level card and sends the choice to the session controller. setupLayout
 * creates a card for each entry of levelDescriptions, and a click on a card goes to selectLevel,
 * which keeps _selectedLevel and the highlighting of the cards in step. save passes the selected
 * level to completeOnboarding and blocks a second save through _saving until the first has ended.
 * A failure is shown as a snack bar, and the page stays usable for another try.
 */
#include "features/auth/presentation/pages/onboarding_level_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "features/auth/auth_providers.h"
#include "features/auth/presentation/widgets/level_card.h"
#include "shared/widgets/overlay_host.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

Q_LOGGING_CATEGORY(lcOnboarding, "kestrine.auth.onboarding", QtWarningMsg)

namespace {

const QString kTitle = QStringLiteral("设置阅读水平");
const QString kHeading = QStringLiteral("选择你的当前水平");
const QString kExplanation = QStringLiteral("用于设置默认学习难度，之后可以在“我的”中修改。");
const QString kStart = QStringLiteral("开始使用 Kestrine 澄笺");
const QString kSaveFailed = QStringLiteral("保存失败，请重试");

// The position carries the level: entry 0 describes level 1 and entry 5 level 6. The card loop
// takes its count from this list, so a new entry also adds a card.
const QStringList& levelDescriptions()
{
    static const QStringList list {
        QStringLiteral("刚开始接触英语"),
        QStringLiteral("能理解简单表达"),
        QStringLiteral("能阅读日常文章"),
        QStringLiteral("能理解较复杂内容"),
        QStringLiteral("能流畅阅读专业内容"),
        QStringLiteral("接近母语阅读能力"),
    };
    return list;
}

constexpr int kColumnMaxWidth = 760;

} // namespace

// selectLevel runs last because it marks the preselected level on cards that setupLayout has to
// create first.
OnboardingLevelPage::OnboardingLevelPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("onboardingLevelPage"));
    setupLayout();
    selectLevel(_selectedLevel);
}

OnboardingLevelPage::~OnboardingLevelPage() = default;

void OnboardingLevelPage::setupLayout()
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("onboardingTopBar"));
    bar->setFixedHeight(64);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 16, 0);
    auto* title = new QLabel(kTitle, bar);
    title->setObjectName(QStringLiteral("topBarTitle"));
    title->setFont(AppTypography::font(AppTypography::Role::TitleLarge));
    barLayout->addWidget(title);
    barLayout->addStretch(1);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 16, 16, 16);
    auto* column = new QWidget(content);
    column->setMaximumWidth(kColumnMaxWidth);
    // Centres the column. In a narrow window the 1:100:1 stretch gives it nearly the whole row;
    // once it reaches kColumnMaxWidth the surplus goes to both sides, so a row of 960 leaves about
    // 100 on each side of the 760.
    row->addStretch(1);
    row->addWidget(column, 100, Qt::AlignTop);
    row->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* heading = new QLabel(kHeading, column);
    heading->setObjectName(QStringLiteral("onboardingHeading"));
    heading->setFont(AppTypography::font(AppTypography::Role::HeadlineMedium));
    layout->addWidget(heading);
    auto* explanation = new QLabel(kExplanation, column);
    explanation->setWordWrap(true);
    explanation->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    explanation->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::color(scheme.onSurfaceVariant).name()));
    layout->addWidget(explanation);
    layout->addSpacing(8);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    for (int level = 1; level <= int(levelDescriptions().size()); ++level) {
        auto* card = new LevelCard(level, levelDescriptions().at(level - 1), column);
        connect(card, &LevelCard::clicked, this, &OnboardingLevelPage::selectLevel);
        // Two cards to a row, filled from the left: level 1 lands at row 0, column 0, level 4 at
        // row 1, column 1 and level 6 at row 2, column 1.
        grid->addWidget(card, (level - 1) / 2, (level - 1) % 2);
        _cards.push_back(card);
    }
    layout->addLayout(grid);
    layout->addSpacing(12);

    _startButton = new QPushButton(kStart, column);
    _startButton->setObjectName(QStringLiteral("onboardingStart"));
    setButtonVariant(_startButton, ButtonVariant::Filled);
    _startButton->setMinimumHeight(44);
    _startButton->setCursor(Qt::PointingHandCursor);
    connect(_startButton, &QPushButton::clicked, this, &OnboardingLevelPage::startSave);
    layout->addWidget(_startButton);
    layout->addStretch(1);

    // The content must have its layout before it is handed over; QScrollArea does not show a
    // widget whose layout is added later.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

// Levels count from 1 and _cards from 0, so level 6 is _cards[5]. Levels 0 and 7 give null.
LevelCard* OnboardingLevelPage::levelCard(int level) const
{
    return level >= 1 && level <= int(_cards.size()) ? _cards[size_t(level - 1)] : nullptr;
}

// Expects a level that has a card. Each card is updated, which also clears the previous selection.
void OnboardingLevelPage::selectLevel(int level)
{
    _selectedLevel = level;
    for (LevelCard* card : _cards) {
        card->setSelected(card->level() == level);
    }
}

void OnboardingLevelPage::setSaving(bool saving)
{
    _saving = saving;
    _startButton->setEnabled(!saving);
}

void OnboardingLevelPage::startSave()
{
    save();
}

QCoro::Task<> OnboardingLevelPage::save()
{
    if (_saving) {
        co_return;
    }
    setSaving(true);
    QPointer<OnboardingLevelPage> self(this);
    ProviderContainer* container = _context.container;
    // Copied because the cards stay clickable during the save; a later click changes
    // _selectedLevel but not the level being sent.
    const int level = _selectedLevel;
    std::exception_ptr error;
    try {
        SessionController& controller = container->notifier(sessionControllerProvider);
        QCoro::Task<> completion = controller.completeOnboarding(level);
        co_await std::move(completion);
    } catch (...) {
        error = std::current_exception();
    }
    // The page can be destroyed during the await, so members are off limits until this test has
    // passed.
    if (!self) {
        co_return;
    }
    if (error) {
        qCDebug(lcOnboarding).noquote() << "completeOnboarding failed:" << errorText(error);
        if (OverlayHost* host = OverlayHost::of(this)) {
            host->showSnackBar(
                kSaveFailed, SnackBarOptions { .duration = std::chrono::milliseconds(4000), .action = std::nullopt });
        }
    }
    // Runs after success too, because the page does not leave by itself.
    setSaving(false);
}

} // namespace kestrine
