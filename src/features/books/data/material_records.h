#pragma once

#include "core/persistence/tables/material_tables.h"
#include "features/books/domain/learning_material.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class AppPaths;
class Executor;

// How a local material is kept, for the two that write it (the material store, MaterialLocalService,
// and a book's import, BookImport): its row made from the material and the material read from its
// row, and its removal with every file and row it owns.
class MaterialRecords final {
public:
    MaterialRecords() = delete;

    // The folders of the storage root a material's files live in.
    struct Folders {
        QString books;
        QString covers;
        QString epub;
    };
    static QCoro::Task<Folders> foldersOf(std::shared_ptr<AppPaths> appPaths);

    // The material of a row read for `owner`.
    static LearningMaterial fromRow(const UserMaterial& row, std::optional<Learner> owner);
    // The row of a material for `userId`: every field of the material but its id and status.
    static UserMaterialsCompanion toInsertRecord(const LearningMaterial& material, qint64 userId);
    // The material a picked file makes (its suffix, "upload_file"), before its id is known.
    static LearningMaterial uploaded(const QString& filePath, const QString& name, const QString& description,
        const QString& type, const QString& scope, const QString& category, const std::optional<QString>& cover,
        const std::optional<QString>& author);

    // Removes the material of that row: its book copy and cover (each only inside its folder), for a
    // book its chapter folder and chapter rows, then its row.
    static QCoro::Task<> remove(
        std::shared_ptr<Executor> database, std::shared_ptr<AppPaths> appPaths, UserMaterial row);
};

} // namespace kestrine
