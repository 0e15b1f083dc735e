#pragma once

#include <QWidget>

namespace kestrine {

// The modal progress dialog of an import: a spinner, closed only by the page.
class MaterialWebImportProgress final : public QWidget {
    Q_OBJECT
public:
    explicit MaterialWebImportProgress(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialWebImportProgress)
};

} // namespace kestrine
