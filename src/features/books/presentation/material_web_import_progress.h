#pragma once

#include <QWidget>

namespace kestrine {

// The modal progress dialog of an import: a spinner, a line saying what goes on, and "取消", with
// which the learner gives the import up. The page closes it when the import ends.
class MaterialWebImportProgress final : public QWidget {
    Q_OBJECT
public:
    explicit MaterialWebImportProgress(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialWebImportProgress)

Q_SIGNALS:
    void cancelRequested();
};

} // namespace kestrine
