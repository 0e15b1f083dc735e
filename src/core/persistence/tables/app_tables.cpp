/*
 * Defines the two tables declared in the header, with `key` as the key of app_metadata and `id` of
 * local_users.
 */
#include "core/persistence/tables/app_tables.h"

namespace kestrine {

KESTRINE_DEFINE_TABLE(AppMetadataTable, AppMetadataData, AppMetadataCompanion, "app_metadata",
    KESTRINE_APP_METADATA_COLUMNS, WithRowid, "key")

KESTRINE_DEFINE_TABLE(
    LocalUsersTable, LocalUser, LocalUsersCompanion, "local_users", KESTRINE_LOCAL_USERS_COLUMNS, NoRowid, "id")

} // namespace kestrine
