/*
 * Builds the update dialog's content from top to bottom: title, scrollable release notes and a row
 * of buttons. Everything is laid out once in the constructor, and the widget keeps only pointers
 * to its buttons. A click closes the dialog through OverlayHost with an UpdateChoice, which is the
 * result the update checker waits for.
 */
#include "features/updates/presentation/update_dialog.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

const QString UpdateDialog::kTitlePrefix = QStringLiteral("发现新版本 ");
const QString UpdateDialog::kEmptyLog = QStringLiteral("请更新到最新版本。");
const QString UpdateDialog::kLaterLabel = QStringLiteral("稍后再说");
const QString UpdateDialog::kUpdateLabel = QStringLiteral("立即更新");

namespace {
constexpr int kContentWidth = 400;
constexpr int kLogMaxHeight = 320;
} // namespace

UpdateDialog::UpdateDialog(const QString& versionName, const QString& updateLog, bool mandatory, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("updateDialog"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* title = new QLabel(kTitlePrefix + versionName, this);
    title->setObjectName(QStringLiteral("updateDialogTitle"));
    // The version name comes from the published file; plain text keeps QLabel from detecting
    // markup in it and rendering it.
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppTypography::font(AppTypography::Role::HeadlineSmall));
    title->setWordWrap(true);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, AppColors::color(scheme.onSurface));
    title->setPalette(titlePalette);
    layout->addWidget(title);

    // Created without a parent, since setWidget() below hands its ownership to the scroll area.
    auto* log = new QLabel(updateLog.isEmpty() ? kEmptyLog : updateLog);
    log->setObjectName(QStringLiteral("updateDialogLog"));
    log->setTextFormat(Qt::PlainText);
    log->setWordWrap(true);
    log->setTextInteractionFlags(Qt::TextSelectableByMouse);
    log->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    QPalette logPalette = log->palette();
    logPalette.setColor(QPalette::WindowText, AppColors::color(scheme.onSurfaceVariant));
    log->setPalette(logPalette);
    // The same width is used for heightForWidth() below, so the measured height matches how the
    // text really wraps.
    log->setFixedWidth(kContentWidth);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(log);
    // The area is 12 wider than the label, which leaves that much beside the text for a vertical
    // scroll bar.
    scroll->setFixedWidth(kContentWidth + 12);
    // Short notes shrink the area and long ones scroll: a text 200 high gives 200, one 900 high
    // gives 320.
    scroll->setFixedHeight(qMin(log->heightForWidth(kContentWidth), kLogMaxHeight));
    layout->addWidget(scroll);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    // For a mandatory update `_later` stays null, so users of laterButton() must test it.
    if (!mandatory) {
        _later = new QPushButton(kLaterLabel, this);
        _later->setObjectName(QStringLiteral("updateLater"));
        setButtonVariant(_later, ButtonVariant::Text);
        connect(_later, &QPushButton::clicked, this, [this]() { OverlayHost::close(this, UpdateChoice::later); });
        row->addWidget(_later);
    }
    _update = new QPushButton(kUpdateLabel, this);
    _update->setObjectName(QStringLiteral("updateNow"));
    setButtonVariant(_update, ButtonVariant::Text);
    connect(_update, &QPushButton::clicked, this, [this]() { OverlayHost::close(this, UpdateChoice::updateNow); });
    row->addWidget(_update);
    layout->addLayout(row);
}

} // namespace kestrine
