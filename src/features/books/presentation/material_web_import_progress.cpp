/*
 * Shows a spinner, a line of text and a cancel button while a web page is being imported. It holds
 * no state of the import and is built entirely in its constructor; the one thing it reports back
 * is the press on cancel.
 */
#include "features/books/presentation/material_web_import_progress.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/styled_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kWebImportProgressText = QStringLiteral("正在导入网页…");
const QString kWebImportProgressCancel = QStringLiteral("取消");

} // namespace

MaterialWebImportProgress::MaterialWebImportProgress(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("materialWebImportProgress"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 16);
    layout->setSpacing(16);
    layout->addWidget(new BusySpinner(36, 4, QColor::fromRgba(AppColors::kBrand), this), 0, Qt::AlignCenter);
    QLabel* text = styledLabel(kWebImportProgressText, AppTypography::Role::BodyMedium, scheme.onSurface, this);
    text->setObjectName(QStringLiteral("materialWebImportProgressText"));
    layout->addWidget(text, 0, Qt::AlignCenter);
    auto* cancel = new QPushButton(kWebImportProgressCancel, this);
    cancel->setObjectName(QStringLiteral("materialWebImportCancel"));
    setButtonVariant(cancel, ButtonVariant::Text);
    layout->addWidget(cancel, 0, Qt::AlignCenter);
    // The click is only passed on as a signal. Nothing here stops the import or closes the widget,
    // so whoever shows it has to connect to cancelRequested and do both.
    connect(cancel, &QPushButton::clicked, this, &MaterialWebImportProgress::cancelRequested);
}

} // namespace kestrine
