#pragma once

#include <QWidget>

namespace kestrine {

// The content of the bottom sheet that offers to import the shown page into the notes library. It
// closes its sheet with one of the two results below.
class MaterialWebImportSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCopyAddress = 0;
    static constexpr int kImport = 1;

    MaterialWebImportSheet(const QString& address, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MaterialWebImportSheet)
};

} // namespace kestrine
