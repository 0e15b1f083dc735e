/*
 * Shows one ink note as a card and turns clicks into signals; it opens, locates and deletes
 * nothing itself. Two inputs change it after construction: its owner passes the quote's position
 * to setLocated(), and the subscription to the preview asset calls refreshPreview(). The preview
 * area is a stack of spinner, picture and fallback text, and refreshPreview() picks one from the
 * provider's present state. The note is fixed for the card's lifetime, so a changed note needs a
 * new card.
 */
#include "features/tablet/presentation/ink_note_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/tablet/presentation/tablet_style.h"
#include "features/tablet/tablet_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kInkCardLocatable = QStringLiteral("点击定位引文");
const QString kInkCardChanged = QStringLiteral("引文已变更，暂时无法定位");
const QString kInkCardEdit = QStringLiteral("编辑手写");
const QString kInkCardNoPreview = QStringLiteral("预览不可用，仍可尝试编辑矢量笔迹");
const QString kInkCardDelete = QStringLiteral("删除手写批注");

} // namespace

InkNoteCard::InkNoteCard(ProviderContainer* container, InkNote note, LearnerKey learner, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _note(std::move(note))
    , _learner(std::move(learner))
{
    setObjectName(QStringLiteral("inkNoteCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#inkNoteCard { background: %1; border-radius: 12px; }")
                      .arg(AppColors::color(ColorScheme::light().surface).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto* line = new QHBoxLayout();
    _row = new QPushButton(this);
    _row->setFlat(true);
    _row->setCursor(Qt::PointingHandCursor);
    auto* texts = new QVBoxLayout(_row);
    texts->setContentsMargins(8, 4, 8, 4);
    auto* title = new ElidedLabel(2, _row);
    title->setText(_note.quote);
    // The labels lie on top of the button and would take the mouse from it; letting events through
    // makes the whole row clickable.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    _subtitle = new QLabel(_row);
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    _subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_subtitle);
    _row->setMinimumHeight(64);
    connect(_row, &QPushButton::clicked, this, [this] {
        // Read at the time of the click, so the signal carries the latest position given to
        // setLocated().
        if (_located) {
            Q_EMIT locateRequested(*_located);
        }
    });
    line->addWidget(_row, 1);
    _edit = new QToolButton(this);
    _edit->setAutoRaise(true);
    _edit->setIcon(MaterialIcons::icon(
        MaterialIcon { tablet_style::kEditGlyph }, AppColors::color(ColorScheme::light().onSurfaceVariant)));
    _edit->setIconSize(QSize(24, 24));
    _edit->setToolTip(kInkCardEdit);
    connect(_edit, &QToolButton::clicked, this, [this] { Q_EMIT editRequested(_note); });
    line->addWidget(_edit);
    column->addLayout(line);

    auto* previewArea = new QWidget(this);
    _preview = new QStackedLayout(previewArea);
    _loading = new QWidget(previewArea);
    _loading->setFixedHeight(kLoadingHeight);
    auto* spinnerBox = new QHBoxLayout(_loading);
    spinnerBox->addWidget(
        new BusySpinner(32, 3, AppColors::color(ColorScheme::light().primary), _loading), 0, Qt::AlignCenter);
    _preview->addWidget(_loading);
    _picture = new QLabel(previewArea);
    _picture->setAlignment(Qt::AlignCenter);
    _picture->setFixedHeight(kPreviewHeight);
    _preview->addWidget(_picture);
    _unavailable = new QLabel(kInkCardNoPreview, previewArea);
    _unavailable->setTextFormat(Qt::PlainText);
    _unavailable->setAlignment(Qt::AlignCenter);
    _preview->addWidget(_unavailable);
    column->addWidget(previewArea);

    _delete = new QPushButton(kInkCardDelete, this);
    _delete->setFlat(true);
    _delete->setCursor(Qt::PointingHandCursor);
    connect(_delete, &QPushButton::clicked, this, [this] { Q_EMIT deleteRequested(_note); });
    column->addWidget(_delete, 0, Qt::AlignLeft);

    // Starts without a position, so the row stays disabled until the owner has looked the quote
    // up.
    setLocated(std::nullopt);
    if (_container) {
        _previewSubscription = _container->listen(
            assetBytesProvider({ _learner, _note.previewKey }), [this](const auto&, const auto&) { refreshPreview(); });
    }
    // The subscription only reports changes to come, as far as this card relies on it; the first
    // state is read here, after subscribing, so that no change falls in between.
    refreshPreview();
}

// Tests whether a position is present, not its value: offset 0, a quote at the very start of the
// document, counts as located.
void InkNoteCard::setLocated(std::optional<qint64> offset)
{
    _located = offset;
    _subtitle->setText(offset ? kInkCardLocatable : kInkCardChanged);
    _row->setEnabled(offset.has_value());
}

QString InkNoteCard::subtitle() const
{
    return _subtitle->text();
}

// Derived from the page the stack shows, so it cannot drift from what the user sees.
QString InkNoteCard::previewState() const
{
    QWidget* current = _preview->currentWidget();
    return current == _loading ? QStringLiteral("loading")
        : current == _picture  ? QStringLiteral("picture")
                               : QStringLiteral("unavailable");
}

void InkNoteCard::refreshPreview()
{
    if (!_container) {
        _preview->setCurrentWidget(_unavailable);
        return;
    }
    const auto bytes = _container->read(assetBytesProvider({ _learner, _note.previewKey }));
    // An error counts only when no new read is under way. During a retry the code goes on: a value
    // that is still there stays visible, otherwise the spinner shows.
    if (bytes.hasError() && !bytes.isLoading()) {
        _preview->setCurrentWidget(_unavailable);
        return;
    }
    if (!bytes.hasValue()) {
        _preview->setCurrentWidget(_loading);
        return;
    }
    const QImage image = QImage::fromData(bytes.value());
    // Empty or undecodable bytes give a null image. Editing stays available then, since the edit
    // button does not depend on the preview.
    if (image.isNull()) {
        _preview->setCurrentWidget(_unavailable);
        return;
    }
    // Scaling to a height keeps the proportions: a picture of 1000 by 650 becomes about 246 by
    // 160.
    _picture->setPixmap(QPixmap::fromImage(image.scaledToHeight(kPreviewHeight, Qt::SmoothTransformation)));
    _preview->setCurrentWidget(_picture);
}

} // namespace kestrine
