#pragma once

#include "core/persistence/table_info.h"

#include <vector>

namespace kestrine {

// A table or index of the schema, with the statement that creates it.
struct SchemaEntity {
    enum class Kind { Table, Index };
    Kind kind;
    QString name;
    QString createStatement;
    const TableInfo* table = nullptr; // tables only
};

// The index behind the sync queue's scan for due tasks by status and retry time.
const SchemaEntity& syncQueueStatusIndex();

// The 23 schema entities in creation order: the 22 tables, then the index.
const std::vector<SchemaEntity>& schemaEntities();

} // namespace kestrine
