#include "features/books/presentation/material_web_import_progress.h"

#include "core/design_system/tokens/app_colors.h"
#include "shared/widgets/busy_spinner.h"

#include <QHBoxLayout>

namespace kestrine {

MaterialWebImportProgress::MaterialWebImportProgress(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("materialWebImportProgress"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addWidget(new BusySpinner(36, 4, QColor::fromRgba(AppColors::kBrand), this), 0, Qt::AlignCenter);
}

} // namespace kestrine
