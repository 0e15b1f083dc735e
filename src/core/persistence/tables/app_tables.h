/*
 * Lists the columns of app_metadata and local_users as macros and turns each list into records and
 * a table class. A row gives field, SQL name, kind, nullability, whether an insert must supply it,
 * default SQL, constraint and maximum length. The key of app_metadata is text, so its insert
 * record also carries SQLite's rowid; the integer `id` of local_users is itself the row id and may
 * be left out. A username must be 1 to 50 long, so an empty one or one of 51 is reported before
 * the write.
 */
#pragma once

// The application metadata and the local users. Each table is declared once; its records and
// description follow from the declaration (see table_description.h).

#include "core/persistence/table_description.h"

namespace kestrine {

// Row order fixes the cell order: key is cell 0, value 1, updated_at 2, and the rowid comes last
// as cell 3. An insert must therefore have bits 0 and 1 of its present mask set. The default of
// updated_at applies on insert only, so an update has to set the column itself.
#define KESTRINE_APP_METADATA_COLUMNS(X)                                                                               \
    X(key, "key", Text, NotNull, Req, "", "", 0)                                                                       \
    X(value, "value", Text, NotNull, Req, "", "", 0)                                                                   \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)

// The names and the rowid flag are repeated in KESTRINE_DEFINE_TABLE, which adds the key, so a
// change here has to be made there too.
KESTRINE_DECLARE_TABLE(
    AppMetadataTable, AppMetadataData, AppMetadataCompanion, "app_metadata", KESTRINE_APP_METADATA_COLUMNS, WithRowid)

#define KESTRINE_LOCAL_USERS_COLUMNS(X)                                                                                \
    X(id, "id", Integer, NotNull, Opt, "", "", 0)                                                                      \
    X(username, "username", Text, NotNull, Req, "", "", 50)                                                            \
    X(nickname, "nickname", Text, Null, Opt, "", "", 0)                                                                \
    X(email, "email", Text, Null, Opt, "", "", 0)                                                                      \
    X(avatar, "avatar", Text, Null, Opt, "", "", 0)                                                                    \
    X(englishLevel, "english_level", Integer, NotNull, Opt, "3", "", 0)                                                \
    X(planLevel, "plan_level", Text, NotNull, Opt, "'FREE'", "", 0)                                                    \
    X(onboardingComplete, "onboarding_complete", Boolean, NotNull, Opt, "0", "", 0)                                    \
    X(llmProvider, "llm_provider", Text, NotNull, Opt, "'deepseek'", "", 0)                                            \
    X(llmEndpoint, "llm_endpoint", Text, Null, Opt, "", "", 0)                                                         \
    X(llmApiKey, "llm_api_key", Text, Null, Opt, "", "", 0)                                                            \
    X(llmModel, "llm_model", Text, Null, Opt, "", "", 0)                                                               \
    X(llmTemperature, "llm_temperature", Real, NotNull, Opt, "0.7", "", 0)                                             \
    X(llmMaxTokens, "llm_max_tokens", Integer, NotNull, Opt, "8192", "", 0)                                            \
    X(updatedAt, "updated_at", DateTime, NotNull, Opt, KESTRINE_SQL_NOW, "", 0)

KESTRINE_DECLARE_TABLE(
    LocalUsersTable, LocalUser, LocalUsersCompanion, "local_users", KESTRINE_LOCAL_USERS_COLUMNS, NoRowid)

} // namespace kestrine
