/*
 * Shows one list of materials, filtered by category, on one of four stacked pages: spinner,
 * failure, empty or grid. Provider changes, category changes, learner changes and retries all end
 * in refresh, which reads the provider again and alone picks the page. _shown remembers the last
 * filtered list, so that an unchanged list leaves the grid's cards alone; whoever empties the grid
 * must reset it too. Editing and deleting are coroutines that fix the learner before their first
 * wait and then invalidate that learner's list.
 */
#include "features/home/presentation/material_list_view.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/error_text.h"
#include "features/books/books_providers.h"
#include "features/home/presentation/home_style.h"
#include "features/home/presentation/material_card.h"
#include "features/home/presentation/material_grid.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/error_line.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kListPublicHint = QStringLiteral("浏览平台精选英文读物，点击「加入笔记库」即可导入到笔记进行批注学习。");
const QString kListOwnHint = QStringLiteral("本地保存的素材，离线可用。登录后自动同步云端。");
const QString kListPublicFailed = QStringLiteral("加载素材失败: ");
const QString kListOwnFailed = QStringLiteral("加载失败: ");
const QString kListRetry = QStringLiteral("重试");
const QString kListPublicEmpty = QStringLiteral("暂未找到素材");
const QString kListOwnEmpty = QStringLiteral("暂无本地素材");
const QString kListOwnEmptyHint = QStringLiteral("点击右上角「导入素材」添加");
const QString kListOwnCategoryEmpty = QStringLiteral("该分类暂无本地素材");
const QString kListUpdated = QStringLiteral("素材已更新");
const QString kListDeleted = QStringLiteral("素材已删除");
const QString kListDeleteFailed = QStringLiteral("删除失败：");
const QString kListDeleteQuestion = QStringLiteral("确定要删除「%1」吗？此操作不可撤销。");
const QString kListDeleteTitle = QStringLiteral("确认删除");
const QString kListDeleteCancel = QStringLiteral("取消");
const QString kListDeleteConfirm = QStringLiteral("删除");

// Label and key of each chip, in display order. A null key means no filter, while "UNCATEGORIZED"
// is a key like the others and matches only materials whose category is exactly that text.
const std::pair<const char*, const char*> kListCategories[] = {
    { "全部类目", nullptr },
    { "未分类", "UNCATEGORIZED" },
    { "英语学习", "ENGLISH" },
    { "科技", "TECH" },
    { "商业", "BUSINESS" },
    { "文学", "LITERATURE" },
    { "历史", "HISTORY" },
    { "艺术", "ART" },
    { "社会", "SOCIETY" },
    { "科普", "SCIENCE" },
};

constexpr char16_t kListNoNetworkIcon = 0xe648; // wifi_off
constexpr char16_t kListEmptyIcon = 0xe2c7; // folder_open

QLabel* listLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    QLabel* label = styledLabel(text, role, color, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* listIcon(char16_t glyph, QWidget* parent)
{
    QLabel* icon = listLabel(QString(QChar(glyph)), AppTypography::Role::BodyMedium, AppColors::kIcon, parent);
    // Replaces the text font that listLabel has set, since the glyph's code has to be drawn with
    // the icon font.
    icon->setFont(MaterialIcons::font(IconStyle::Filled, 48));
    return icon;
}

} // namespace

MaterialListView::MaterialListView(Kind kind, PageContext context, QWidget* parent)
    : QWidget(parent)
    , _kind(kind)
    , _context(context)
{
    setObjectName(kind == Kind::Public ? QStringLiteral("publicMaterials") : QStringLiteral("myMaterials"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* hint = listLabel(
        kind == Kind::Public ? kListPublicHint : kListOwnHint, AppTypography::Role::BodySmall, AppColors::kIcon, this);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hint->setWordWrap(true);
    auto* hintRow = new QHBoxLayout();
    hintRow->setContentsMargins(HomeStyle::kGridSideMargin, 12, HomeStyle::kGridSideMargin, 0);
    hintRow->addWidget(hint);
    column->addLayout(hintRow);
    // The chips and pages must exist before the watcher, follow and refresh below, because refresh
    // and learnerChanged use _stack and _grid without checking them.
    column->addWidget(setupChips());
    column->addWidget(setupStates(), 1);
    // Without a container nothing is watched and refresh returns at once, so the view stays on the
    // spinner, the first page added to the stack. With one, _learner is set before follow, which
    // needs its key for the own list.
    if (_context.container) {
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
        follow();
    }
    refresh();
}

MaterialListView::~MaterialListView() = default;

QWidget* MaterialListView::setupChips()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("materialChips"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Both bars are off, so the strip takes only its fixed height; chips that do not fit the width
    // are reached by scrolling without a visible bar.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(36);
    auto* strip = new QWidget();
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(HomeStyle::kGridSideMargin, 0, HomeStyle::kGridSideMargin, 0);
    row->setSpacing(8);
    for (const auto& [label, key] : kListCategories) {
        auto* chip = new QPushButton(QString::fromUtf8(label), strip);
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(30);
        chip->setFont(AppTypography::font(AppTypography::Role::LabelLarge));
        const std::optional<QString> chipKey = key ? std::optional<QString>(QString::fromUtf8(key)) : std::nullopt;
        // The chip for all categories carries an invalid QVariant, and showChips tells it from the
        // rest by that.
        chip->setProperty("categoryKey", chipKey ? QVariant(*chipKey) : QVariant());
        // The signal comes from clicks only, not from setCategory, so an owner may call
        // setCategory in answer to it without starting a loop. A click on the chip already
        // selected emits it too, though setCategory then does nothing.
        connect(chip, &QPushButton::clicked, this, [this, chipKey] {
            setCategory(chipKey);
            Q_EMIT categoryChosen(chipKey);
        });
        row->addWidget(chip);
        _chips.push_back(chip);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    showChips();
    return scroll;
}

QWidget* MaterialListView::setupStates()
{
    auto* area = new QWidget(this);
    _stack = new QStackedLayout(area);

    // The first page added becomes the current one, so the spinner shows until refresh picks
    // another.
    _loading = new QWidget(area);
    auto* loading = new QVBoxLayout(_loading);
    loading->addWidget(new BusySpinner(36, 4, AppColors::color(AppColors::kBrand), _loading), 0, Qt::AlignCenter);
    _stack->addWidget(_loading);

    _failed = new QWidget(area);
    auto* failed = new QVBoxLayout(_failed);
    failed->addStretch(1);
    _failure = new ErrorLine(QString(), _failed);
    _failure->setObjectName(QStringLiteral("materialFailure"));
    _failure->setIcon(kListNoNetworkIcon);
    _failure->setRetryLabel(kListRetry);
    _retry = _failure->retryButton();
    _retry->setObjectName(QStringLiteral("materialRetry"));
    connect(_failure, &ErrorLine::retryClicked, this, &MaterialListView::retry);
    failed->addWidget(_failure);
    failed->addStretch(1);
    _stack->addWidget(_failed);

    _empty = new QWidget(area);
    auto* empty = new QVBoxLayout(_empty);
    empty->addStretch(1);
    empty->addWidget(listIcon(kListEmptyIcon, _empty));
    // Its text stays blank here; refresh fills it in, as the wording depends on the tab and on
    // whether a category is chosen.
    _emptyFirst = listLabel(QString(), AppTypography::Role::BodyMedium, ColorScheme::light().onSurfaceVariant, _empty);
    _emptyFirst->setObjectName(QStringLiteral("materialEmpty"));
    empty->addWidget(_emptyFirst);
    _emptySecond = listLabel(kListOwnEmptyHint, AppTypography::Role::BodySmall, AppColors::kIcon, _empty);
    empty->addWidget(_emptySecond);
    empty->addStretch(1);
    _stack->addWidget(_empty);

    _scroll = new QScrollArea(area);
    _scroll->setObjectName(QStringLiteral("materialGridScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The factory runs later, when the grid fills its visible rows, so makeCard reads the learner
    // at that moment and not while the pages are being built.
    _grid = new MaterialGrid(
        _scroll, [this](const LearningMaterial& material, QWidget* parent) { return makeCard(material, parent); });
    _scroll->setWidget(_grid);
    _scroll->viewport()->setAutoFillBackground(false);
    _grid->setAutoFillBackground(false);
    _stack->addWidget(_scroll);
    return area;
}

QWidget* MaterialListView::makeCard(const LearningMaterial& material, QWidget* parent)
{
    // The learner's key is fixed in the card when it is made. That is why learnerChanged drops all
    // cards on both tabs instead of keeping those whose material is unchanged.
    auto* card = new MaterialCard(material, _kind == Kind::Own, _context, _learner.key(), parent);
    connect(card, &MaterialCard::editRequested, this, &MaterialListView::startEdit);
    connect(card, &MaterialCard::deleteRequested, this, &MaterialListView::startDelete);
    return card;
}

void MaterialListView::setCategory(const std::optional<QString>& category)
{
    if (category == _category) {
        return;
    }
    _category = category;
    showChips();
    // An empty _shown differs from every list, so the next refresh that reaches the grid builds it
    // anew even if the filtered materials happen to be the same.
    _shown.reset();
    refresh();
}

void MaterialListView::showChips()
{
    const QColor green = AppColors::color(AppColors::kBrand);
    for (QPushButton* chip : _chips) {
        const QVariant key = chip->property("categoryKey");
        // With no category only the chip with the invalid key is selected; otherwise the key must
        // be valid and equal. With "TECH" chosen, just the chip made with that key matches.
        const bool selected = _category ? key.toString() == *_category && key.isValid() : !key.isValid();
        // The radius of 15 is half the chip's fixed height of 30, which gives round ends.
        chip->setStyleSheet(selected
                ? QStringLiteral(
                    "QPushButton { color: %1; background: %2; border: none; border-radius: 15px; padding: 0 14px; }")
                      .arg(green.name(), AppColors::color(HomeStyle::kChipSelectedGround).name(QColor::HexArgb))
                : QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 15px;"
                                 " padding: 0 14px; }")
                      .arg(AppColors::color(AppColors::kIcon).name(),
                          AppColors::color(AppColors::kCardBackground).name(),
                          AppColors::color(AppColors::kCardBorder).name()));
        chip->setProperty("selected", selected);
    }
}

void MaterialListView::follow()
{
    // The values handed over are ignored, because refresh reads the provider itself and so works
    // the same whoever calls it.
    const auto changed = [this](const auto&, const auto&) { refresh(); };
    // The subscription is held in a single member, so a call after a learner change puts the new
    // learner's list in place of the one before.
    _subscription = _kind == Kind::Public ? _context.container->listen(publicMaterialsProvider, changed)
                                          : _context.container->listen(localMaterialsProvider(_learner.key()), changed);
}

void MaterialListView::refresh()
{
    if (!_context.container) {
        return;
    }
    const auto materials = _kind == Kind::Public ? _context.container->read(publicMaterialsProvider)
                                                 : _context.container->read(localMaterialsProvider(_learner.key()));
    // Nothing has arrived yet, neither a list nor an error.
    if (!materials.hasValue() && !materials.hasError()) {
        _stack->setCurrentWidget(_loading);
        return;
    }
    // A settled error wins even over a list that is still held from before. While a new load is
    // running the error is passed over: a held list stays on show, and without one the check below
    // brings back the spinner. That is how a retry leaves the failure page.
    if (materials.hasError() && !materials.isLoading()) {
        _failure->setText((_kind == Kind::Public ? kListPublicFailed : kListOwnFailed) + materials.errorText());
        _stack->setCurrentWidget(_failed);
        // Forgotten so that the first list after a failure fills the grid afresh.
        _shown.reset();
        return;
    }
    if (!materials.hasValue()) {
        _stack->setCurrentWidget(_loading);
        return;
    }
    std::vector<LearningMaterial> shown;
    for (const LearningMaterial& material : materials.value()) {
        if (!_category || material.category == *_category) {
            shown.push_back(material);
        }
    }
    if (shown.empty()) {
        if (_kind == Kind::Public) {
            _emptyFirst->setText(kListPublicEmpty);
            _emptySecond->hide();
        } else {
            _emptyFirst->setText(_category ? kListOwnCategoryEmpty : kListOwnEmpty);
            // The hint about importing fits only when the learner has no materials at all, not
            // when one category is empty.
            _emptySecond->setVisible(!_category);
        }
        _stack->setCurrentWidget(_empty);
        // The grid keeps its former cards behind the empty page. As _shown now holds an empty
        // list, the next list with materials differs from it and replaces them.
        _shown = std::move(shown);
        return;
    }
    // The comparison keeps made cards when a provider reports the same list again. It must come
    // before the move, and setMaterials gets a copy because _shown takes the original.
    if (_shown != shown) {
        _grid->setMaterials(shown);
        _shown = std::move(shown);
    }
    _stack->setCurrentWidget(_scroll);
    // Needed when the list is unchanged and setMaterials was skipped: the rows near the visible
    // part may still lack cards.
    _grid->fillVisible();
}

void MaterialListView::learnerChanged()
{
    // The cards of the learner before go, with their list: every card acts for the learner it was
    // made for, and the own tab shows the new learner's list once it has loaded.
    _grid->setMaterials({});
    // The grid has just been emptied, so _shown must not claim otherwise: if the new list equalled
    // the old one, refresh would skip setMaterials and show an empty grid.
    _shown.reset();
    follow();
    refresh();
}

void MaterialListView::retry()
{
    if (!_context.container) {
        return;
    }
    if (_kind == Kind::Public) {
        _context.container->invalidate(publicMaterialsProvider);
    } else {
        _context.container->invalidate(localMaterialsProvider(_learner.key()));
    }
    // Reads the state right after the invalidation, so the page follows at once if the provider
    // already reports loading, without waiting for the subscription.
    refresh();
}

QString MaterialListView::state() const
{
    QWidget* current = _stack->currentWidget();
    if (current == _loading) {
        return QStringLiteral("loading");
    }
    if (current == _failed) {
        return QStringLiteral("failed");
    }
    return current == _empty ? QStringLiteral("empty") : QStringLiteral("grid");
}

QString MaterialListView::failureText() const
{
    return _failure->text();
}

QStringList MaterialListView::emptyLines() const
{
    QStringList lines { _emptyFirst->text() };
    // isHidden tells whether this line itself was hidden. isVisible would also be false whenever
    // the page or the whole view is off screen.
    if (!_emptySecond->isHidden()) {
        lines << _emptySecond->text();
    }
    return lines;
}

void MaterialListView::startEdit(const LearningMaterial& material)
{
    // The task is not kept: a QCoro task starts running at the call and goes on when its handle is
    // dropped. The material is passed by value, so the coroutine has its own copy even if the card
    // that sent the reference is deleted meanwhile.
    editMaterial(material);
}

void MaterialListView::startDelete(const LearningMaterial& material)
{
    deleteMaterial(material);
}

QCoro::Task<> MaterialListView::editMaterial(LearningMaterial material)
{
    if (!_context.container) {
        co_return;
    }
    // The view can be destroyed while the dialog is open. After the wait self is checked before
    // any member is touched, and the container and learner are used from locals taken beforehand.
    QPointer<MaterialListView> self = this;
    ProviderContainer* container = _context.container;
    const LearnerKey learner = _learner.key();
    const ImportMaterialDialogRunner run = container->read(importMaterialDialogProvider);
    auto showing = run(_context, material);
    const std::optional<QString> saved = co_await std::move(showing);
    // No value means that nothing was saved, so the list is left as it is.
    if (!saved || !self) {
        co_return;
    }
    // The list of the learner who opened the dialog is reloaded, even if another has come since.
    container->invalidate(localMaterialsProvider(learner));
    if (_context.overlays) {
        _context.overlays->showSnackBar(kListUpdated);
    }
}

QCoro::Task<> MaterialListView::deleteMaterial(LearningMaterial material)
{
    // Deleting needs the overlays as well as the container, because without them the question
    // could not be asked.
    if (!_context.container || !_context.overlays) {
        co_return;
    }
    QPointer<MaterialListView> self = this;
    ProviderContainer* container = _context.container;
    // The learner who asked: once another uses the application, their material is not found.
    const LearnerKey learner = _learner.key();
    auto* question = new AlertDialog(kListDeleteTitle, kListDeleteQuestion.arg(material.name),
        { AlertAction { kListDeleteCancel, ButtonVariant::Text, false },
            AlertAction { kListDeleteConfirm, ButtonVariant::Filled, true } });
    // The delete button in the error red.
    question->button(1)->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                                           .arg(AppColors::color(ColorScheme::light().error).name(),
                                               AppColors::color(ColorScheme::light().onError).name()));
    auto asking = _context.overlays->showDialogFor<bool>(question);
    // A dialog closed without an answer yields no value and counts as a refusal.
    const bool confirmed = (co_await std::move(asking)).value_or(false);
    if (!confirmed || !self) {
        co_return;
    }
    try {
        const std::shared_ptr<MaterialLocalService> store = container->read(materialLocalServiceProvider(learner));
        auto deleting = store->deleteMaterial(material.id);
        co_await std::move(deleting);
    } catch (...) {
        // From here on the view may be gone although the work goes on, so each message checks self
        // first. A failed deletion returns before the notes and the list are touched.
        if (self && _context.overlays) {
            _context.overlays->showSnackBar(kListDeleteFailed + errorText(std::current_exception()));
        }
        co_return;
    }
    // Only a book has notes to clear, and only once its own deletion has succeeded. This step uses
    // locals alone, so it also runs when the view has been closed.
    if (material.isBook()) {
        auto removing = removeBookFromNotes(material, learner.guard(), *container);
        co_await std::move(removing);
    }
    container->invalidate(localMaterialsProvider(learner));
    if (self && _context.overlays) {
        _context.overlays->showSnackBar(kListDeleted);
    }
}

} // namespace kestrine
