/*
 * Describes tables as types, and generates from one column list per table the record structs, the
 * description class and the code that reads, binds, validates, compares and hashes them. Reading
 * resolves column names to result indices, then read() walks the columns in declaration order
 * through a ValueSource. Writing goes the other way: bindTo() fills an array of cells and a 64-bit
 * mask of the present ones, which validation, hashing and comparison of insert records work from.
 * Column order ties this together: position i is the same column in TableInfo, the index array,
 * the cells and the mask.
 */
#pragma once

#include "core/persistence/expression.h"
#include "core/persistence/record_support.h"
#include "core/persistence/sql_result.h"
#include "core/persistence/table_info.h"

namespace kestrine {

class AppDatabase;

// The description of one table in one database, optionally under an alias. Each declared table
// derives its own description class from this (tables/*.h); the database holds one of each.
class TableDescription {
public:
    // An empty alias means the table goes by its own name. The pointer is stored as given and may
    // be null, as it is for a generated description made without arguments.
    TableDescription(AppDatabase* database, QString alias)
        : _database(database)
        , _alias(std::move(alias))
    {
    }
    virtual ~TableDescription() = default;
    TableDescription(const TableDescription&) = default;
    TableDescription& operator=(const TableDescription&) = default;

    // Must return the same object on each call, since operator== compares its address. It is pure
    // here, so it can't be called while the base is being constructed.
    virtual const TableInfo& tableInfo() const = 0;

    AppDatabase* database() const { return _database; }
    const QString& actualTableName() const { return tableInfo().name(); }
    QString aliasedName() const { return _alias.isEmpty() ? actualTableName() : _alias; }
    const QStringList& primaryKey() const { return tableInfo().primaryKey(); }
    const QStringList& columnNames() const { return tableInfo().columnNames(); }

    // Same table, same aliased name, same database.
    bool operator==(const TableDescription& other) const
    {
        // The generated info() keeps its TableInfo in a function-local static, so equal addresses
        // mean the same table. An alias equal to the table's own name compares equal to no alias:
        // foo and foo AS foo both have the aliased name foo.
        return &tableInfo() == &other.tableInfo() && aliasedName() == other.aliasedName()
            && _database == other._database;
    }

private:
    // Not owned: the destructor leaves it alone, and copies of a description share it.
    AppDatabase* _database;
    QString _alias;
};

// Hashes the aliased name, the table name and the database, which all agree whenever operator==
// holds, so descriptions work as hash keys.
size_t qHash(const TableDescription& table, size_t seed = 0);

namespace detail {

// Reads the fields of a row of a raw result.
class RowSource final : public ValueSource {
public:
    explicit RowSource(const SqlRow& row)
        : _row(row)
    {
    }
    bool isNull(int index) const override { return _row.value(index).isNull(); }
    qint64 int64(int index) const override { return _row.value(index).toInt(); }
    double real(int index) const override { return _row.value(index).toReal(); }
    QString text(int index) const override { return _row.value(index).toText(); }
    QByteArray blob(int index) const override { return _row.value(index).toBlob(); }

private:
    // Refers to the caller's row rather than copying it, so the row must outlive this object. The
    // mapping functions create it as a temporary within the read() call, where that holds.
    const SqlRow& _row;
};

// Size of the stack arrays for indices and cells, and also the number of bits in the quint64 mask
// of present cells, so it can't grow without widening the mask. A table may have 64 columns, or 63
// when its insert record carries rowid, which takes a cell of its own.
inline constexpr int kMaxCells = 64;

// For each column of the table, its index in the result ("<prefix>.<column>" with a prefix), or -1.
void resolveColumns(const TableInfo& table, const SqlResult& result, const QString& prefix, int* indices);
// True when every key column is missing or NULL: the row of a left join that found nothing.
bool keyIsNull(const TableInfo& table, const SqlRow& row, const int* indices);

// Looks up the column names anew for the one row it maps; for a whole result, mapRows() does that
// lookup once.
template <class T> typename T::RowType mapRow(const SqlRow& row, const QString& prefix)
{
    int indices[kMaxCells];
    resolveColumns(T::info(), row.result(), prefix, indices);
    return T::read(RowSource(row), indices);
}

template <class T> std::optional<typename T::RowType> mapOptionalRow(const SqlRow& row, const QString& prefix)
{
    int indices[kMaxCells];
    resolveColumns(T::info(), row.result(), prefix, indices);
    // The key decides before anything is read: in a left join without a match the right side's
    // columns are NULL, and reading them would give a record that doesn't exist. A row whose key
    // is set but whose other columns are NULL is still read.
    if (keyIsNull(T::info(), row, indices)) {
        return std::nullopt;
    }
    return T::read(RowSource(row), indices);
}

// Present fields of an insert record as (column name, value) in column order; `rowid` last.
std::vector<std::pair<QString, SqlValue>> presentColumns(
    const TableInfo& table, const SqlValue* cells, quint64 present);
// Folds the name and value of each listed column into the seed. A column given as NULL is in the
// list and takes part; one left out does not.
size_t columnsHash(const std::vector<std::pair<QString, SqlValue>>& columns, size_t seed);
// Collects the errors of all columns before throwing, so the caller gets them together. With
// inserting false, absent required columns are accepted.
void throwIfInvalid(const TableInfo& table, const SqlValue* cells, quint64 present, bool inserting);

// Reaches the table through C::TableType, so the description class must be complete where this is
// instantiated.
template <class C> std::vector<std::pair<QString, SqlValue>> companionColumns(const C& companion)
{
    SqlValue cells[kMaxCells];
    // The mask says which cells were written; the rest keep their default value and don't count as
    // data.
    const quint64 present = companion.bindTo(cells);
    return presentColumns(C::TableType::info(), cells, present);
}

} // namespace detail

// The rows of a raw result as records of table T, read by column name (with a prefix for joins).
template <class T> std::vector<typename T::RowType> mapRows(const SqlResult& result, const QString& prefix = {})
{
    // Names are looked up once, as the columns are the same for each row of the result; the loop
    // then works with plain indices.
    int indices[detail::kMaxCells];
    detail::resolveColumns(T::info(), result, prefix, indices);
    std::vector<typename T::RowType> rows;
    rows.reserve(size_t(result.size()));
    for (const SqlRow& row : result) {
        rows.push_back(T::read(detail::RowSource(row), indices));
    }
    return rows;
}

} // namespace kestrine

// ---------------------------------------------------------------------------------------------------
// Table declarations. A table is declared once as a list of columns:
//
//   #define KESTRINE_FOO_COLUMNS(X)
//       X(id,    "id",    Text,    NotNull, Req, "",  "", 0)
//       X(count, "count", Integer, NotNull, Opt, "0", "", 0)
//
// (each line but the last continued with a backslash)
// with, per column: the field name of the records, the SQL name, the kind (Text, Integer, Real, Blob,
// Boolean, DateTime), NotNull or Null, Req when an insert must give it (NOT NULL, no default, not a
// key SQLite assigns) else Opt, the SQL default ("" for none), the constraint text ("" for none) and
// the maximum text length checked before writes (0 for none). The row record, the insert record with
// its absent/present fields, the description class and the CREATE TABLE text all follow from it:
//
//   KESTRINE_DECLARE_TABLE(FooTable, Foo, FooCompanion, "foo", KESTRINE_FOO_COLUMNS, WithRowid)   // header
//   KESTRINE_DEFINE_TABLE(FooTable, Foo, FooCompanion, "foo", KESTRINE_FOO_COLUMNS, WithRowid, "id") // source
//
// WithRowid / NoRowid says whether the insert record carries SQLite's `rowid` (tables without an
// integer row key); the trailing arguments name the primary-key columns.
// ---------------------------------------------------------------------------------------------------

#define KESTRINE_K(kind) ::kestrine::ColumnKind::kind
// The nullity word of a column entry is pasted onto KESTRINE_N_, so the value answers whether the
// column is nullable: NotNull becomes false, Null becomes true. Another word in that place names
// no macro and fails to compile.
#define KESTRINE_N_NotNull false
#define KESTRINE_N_Null true
#define KESTRINE_R_Req true
#define KESTRINE_R_Opt false
// Text with NotNull gives FieldType<ColumnKind::Text, false>, the type shared by the row field,
// the insert field and the required field.
#define KESTRINE_FIELD_T(kind, nullity) ::kestrine::FieldType<KESTRINE_K(kind), KESTRINE_N_##nullity>

// The macros handed to a column list as X take the same eight parameters, because each entry
// passes all of its parts. The {} value-initializes the field, so no plain number in a fresh row
// starts out indeterminate.
#define KESTRINE_ROW_FIELD(field, sql, kind, nullity, req, def, cons, maxLen) KESTRINE_FIELD_T(kind, nullity) field {};
// Value keeps absent and NULL apart: present() tells whether the column was given, value() what it
// was given.
#define KESTRINE_COMPANION_FIELD(field, sql, kind, nullity, req, def, cons, maxLen)                                    \
    ::kestrine::Value<KESTRINE_FIELD_T(kind, nullity)> field {};
// Pastes Req or Opt to choose the helper below. With the example columns, id is Req and becomes a
// member of Required, while count is Opt and leaves no trace there.
#define KESTRINE_REQUIRED_FIELD(field, sql, kind, nullity, req, def, cons, maxLen)                                     \
    KESTRINE_REQUIRED_FIELD_##req(field, kind, nullity)
// The leading ::kestrine:: is needed: inside the nested struct, the plain name Required means the
// struct itself and not the template.
#define KESTRINE_REQUIRED_FIELD_Req(field, kind, nullity) ::kestrine::Required<KESTRINE_FIELD_T(kind, nullity)> field;
#define KESTRINE_REQUIRED_FIELD_Opt(field, kind, nullity)
// Gives the description a typed column constant, such as FooTable::id. It uses kSqlName, so the
// list must expand after that member. The constants share the class scope with read, map and info,
// so a column field can't take one of those names.
#define KESTRINE_COLUMN_REF(field, sql, kind, nullity, req, def, cons, maxLen)                                         \
    static constexpr ::kestrine::Col<::kestrine::KindType<KESTRINE_K(kind)>> field { kSqlName, sql };
// An insert can leave rowid out, and SQLite then assigns one. The table macro's argument must be
// the bare word WithRowid or NoRowid, since it is pasted into this name.
#define KESTRINE_ROWID_FIELD_WithRowid ::kestrine::Value<qint64> rowid {};
#define KESTRINE_ROWID_FIELD_NoRowid

// The description class is declared first because the row names it as TableType, while the
// description in turn names the row. The defaulted comparison goes field by field in column order.
// qHash stands in the same namespace as the row so that argument-dependent lookup finds it when
// the row is a QHash key.
#define KESTRINE_DECLARE_ROW_AND_DESCRIPTION_BEGIN(Table, Row, sqlName, COLUMNS)                                       \
    class Table;                                                                                                       \
    struct Row {                                                                                                       \
        using TableType = Table;                                                                                       \
        COLUMNS(KESTRINE_ROW_FIELD)                                                                                    \
        bool operator==(const Row&) const = default;                                                                   \
        QString toString() const;                                                                                      \
    };                                                                                                                 \
    size_t qHash(const Row& row, size_t seed = 0);

// info() is static so that the mapping templates can work from the type alone; tableInfo() returns
// the same object through the base class. createAlias() keeps the database and replaces any alias
// already set, so one table can appear twice in a query. EXTRA is pasted in as members and may
// hold commas only inside parentheses, or it would split into several arguments.
#define KESTRINE_DECLARE_DESCRIPTION(Table, Row, sqlName, COLUMNS, EXTRA)                                              \
    class Table final : public ::kestrine::TableDescription {                                                          \
    public:                                                                                                            \
        using RowType = Row;                                                                                           \
        static constexpr const char kSqlName[] = sqlName;                                                              \
        explicit Table(::kestrine::AppDatabase* database = nullptr, QString alias = {})                                \
            : TableDescription(database, std::move(alias))                                                             \
        {                                                                                                              \
        }                                                                                                              \
        static const ::kestrine::TableInfo& info();                                                                    \
        const ::kestrine::TableInfo& tableInfo() const override { return info(); }                                     \
        Table createAlias(const QString& alias) const { return Table(database(), alias); }                             \
        /* Reads a record; indices[i] is the source column of column i, or -1. */                                      \
        static Row read(const ::kestrine::ValueSource& source, const int* indices);                                    \
        /* The same into a record already in place (a row of a result being built). */                                 \
        static void read(const ::kestrine::ValueSource& source, const int* indices, Row& row);                         \
        /* A record from a raw result row keyed by column name ("<prefix>.<column>" with a prefix). */                 \
        static Row map(const ::kestrine::SqlRow& row, const QString& prefix = {})                                      \
        {                                                                                                              \
            return ::kestrine::detail::mapRow<Table>(row, prefix);                                                     \
        }                                                                                                              \
        /* The same for the optional side of a left join: nothing when every key column is NULL. */                    \
        static std::optional<Row> mapOptional(const ::kestrine::SqlRow& row, const QString& prefix)                    \
        {                                                                                                              \
            return ::kestrine::detail::mapOptionalRow<Table>(row, prefix);                                             \
        }                                                                                                              \
        EXTRA                                                                                                          \
        COLUMNS(KESTRINE_COLUMN_REF)                                                                                   \
    };

// Comparison goes through toColumns(), so two records are equal when the same columns are present
// with equal values; one that gives NULL differs from one that leaves the column out. The member
// functions that need the description class are only declared, as that class is still incomplete
// at this point.
#define KESTRINE_DECLARE_COMPANION(Table, Companion, COLUMNS, rowid)                                                   \
    struct Companion {                                                                                                 \
        using TableType = Table;                                                                                       \
        COLUMNS(KESTRINE_COMPANION_FIELD)                                                                              \
        KESTRINE_ROWID_FIELD_##rowid /* The columns an insert must give. */                                            \
            struct Required {                                                                                          \
            COLUMNS(KESTRINE_REQUIRED_FIELD)                                                                           \
        };                                                                                                             \
        /* The insert constructor: the required columns, plus any optional fields already set. */                      \
        static Companion insert(Required required);                                                                    \
        static Companion insert(Required required, Companion optional);                                                \
        /* Writes the present fields into cells (column order, `rowid` last); bit i marks cell i present. */           \
        quint64 bindTo(::kestrine::SqlValue* cells) const;                                                             \
        std::vector<std::pair<QString, ::kestrine::SqlValue>> toColumns() const;                                       \
        bool operator==(const Companion& other) const { return toColumns() == other.toColumns(); }                     \
        QString toString() const;                                                                                      \
    };                                                                                                                 \
    size_t qHash(const Companion& companion, size_t seed = 0);

// A table with row record, insert record and description.
#define KESTRINE_DECLARE_TABLE(Table, Row, Companion, sqlName, COLUMNS, rowid)                                         \
    KESTRINE_DECLARE_ROW_AND_DESCRIPTION_BEGIN(Table, Row, sqlName, COLUMNS)                                           \
    KESTRINE_DECLARE_COMPANION(Table, Companion, COLUMNS, rowid)                                                       \
    KESTRINE_DECLARE_DESCRIPTION(                                                                                      \
        Table, Row, sqlName, COLUMNS,                                                                                  \
        using CompanionType = Companion; /* Throws InvalidDataError when the record may not be written. */             \
        static void validateIntegrity(const Companion& companion, bool isInserting);)

// A table that nothing writes: row record and description only.
#define KESTRINE_DECLARE_READ_ONLY_TABLE(Table, Row, sqlName, COLUMNS)                                                 \
    KESTRINE_DECLARE_ROW_AND_DESCRIPTION_BEGIN(Table, Row, sqlName, COLUMNS)                                           \
    KESTRINE_DECLARE_DESCRIPTION(Table, Row, sqlName, COLUMNS, )

// ---- definitions --------------------------------------------------------------------------------------

#define KESTRINE_COLUMN_INFO(field, sql, kind, nullity, req, def, cons, maxLen)                                        \
    ::kestrine::ColumnInfo { sql, #field, KESTRINE_K(kind), KESTRINE_N_##nullity, KESTRINE_R_##req, def, cons, maxLen },
// Relies on source, indices, columns, i and row from the enclosing read(). The step of i is part
// of each entry, so i stays the declaration position: in the example, id reads indices[0] and
// count reads indices[1]. An index of -1 is handed on to readField() as it is.
#define KESTRINE_READ_FIELD(field, sql, kind, nullity, req, def, cons, maxLen)                                         \
    ::kestrine::detail::readField(source, indices[i], columns[size_t(i)], row.field);                                  \
    ++i;
// Serves toString() of both the row and the insert record, so it names the field without an
// object. The text shows the C++ field name, not the SQL name.
#define KESTRINE_ROW_TEXT(field, sql, kind, nullity, req, def, cons, maxLen)                                           \
    ::kestrine::detail::appendField(out, first, #field, field);
// Takes in the same fields that the defaulted operator== compares, each step starting from the
// seed the one before left.
#define KESTRINE_ROW_HASH(field, sql, kind, nullity, req, def, cons, maxLen)                                           \
    seed = ::kestrine::detail::hashCombine(seed, ::kestrine::detail::fieldHash(row.field));
#define KESTRINE_SET_REQUIRED(field, sql, kind, nullity, req, def, cons, maxLen) KESTRINE_SET_REQUIRED_##req(field)
// A required value replaces whatever the optional record holds for that column: required id "a"
// with an optional record of id "b" and count 3 gives id "a" and count 3. The value can be moved
// out because insert() takes Required by value.
#define KESTRINE_SET_REQUIRED_Req(field) optional.field = std::move(required.field.value);
#define KESTRINE_SET_REQUIRED_Opt(field)
// The step of i stands outside the condition, so absent columns keep their cell and bit: with only
// count given, cell 0 stays untouched, count goes to cells[1] and the mask is 2. The shift starts
// from a quint64 because an int has too few bits for later columns.
#define KESTRINE_BIND_FIELD(field, sql, kind, nullity, req, def, cons, maxLen)                                         \
    if (field.present()) {                                                                                             \
        present |= quint64(1) << i;                                                                                    \
        cells[i] = ::kestrine::SqlValue(field.value());                                                                \
    }                                                                                                                  \
    ++i;
// Runs after the columns, when i equals their count, so rowid takes the next cell. In a two-column
// table with the first column and rowid given, the mask is 1 + 4 = 5, and cellName(2) names that
// last cell rowid.
#define KESTRINE_ROWID_BIND_WithRowid                                                                                  \
    if (rowid.present()) {                                                                                             \
        present |= quint64(1) << i;                                                                                    \
        cells[i] = ::kestrine::SqlValue(rowid.value());                                                                \
    }
#define KESTRINE_ROWID_BIND_NoRowid
#define KESTRINE_ROWID_TEXT_WithRowid ::kestrine::detail::appendField(out, first, "rowid", rowid);
#define KESTRINE_ROWID_TEXT_NoRowid

// Belongs in one source file, in the namespace of the declaration, since these are ordinary
// non-inline definitions. The static TableInfo is built on the first call to info(), which gives
// it the stable address that TableDescription compares. Its name comes from this sqlName but
// kSqlName comes from the declaring macro, so both must be given the same name and column list.
#define KESTRINE_DEFINE_ROW_AND_DESCRIPTION(Table, Row, sqlName, COLUMNS, ...)                                         \
    const ::kestrine::TableInfo& Table::info()                                                                         \
    {                                                                                                                  \
        static const ::kestrine::TableInfo instance(                                                                   \
            sqlName, #Row, { COLUMNS(KESTRINE_COLUMN_INFO) }, { __VA_ARGS__ });                                        \
        return instance;                                                                                               \
    }                                                                                                                  \
    void Table::read(const ::kestrine::ValueSource& source, const int* indices, Row& row)                              \
    {                                                                                                                  \
        const auto& columns = info().columns();                                                                        \
        int i = 0;                                                                                                     \
        COLUMNS(KESTRINE_READ_FIELD)                                                                                   \
    }                                                                                                                  \
    Row Table::read(const ::kestrine::ValueSource& source, const int* indices)                                         \
    {                                                                                                                  \
        Row row;                                                                                                       \
        read(source, indices, row);                                                                                    \
        return row;                                                                                                    \
    }                                                                                                                  \
    QString Row::toString() const                                                                                      \
    {                                                                                                                  \
        QString out = QStringLiteral(#Row "(");                                                                        \
        bool first = true;                                                                                             \
        COLUMNS(KESTRINE_ROW_TEXT)                                                                                     \
        return out + QLatin1Char(')');                                                                                 \
    }                                                                                                                  \
    size_t qHash(const Row& row, size_t seed)                                                                          \
    {                                                                                                                  \
        COLUMNS(KESTRINE_ROW_HASH)                                                                                     \
        return seed;                                                                                                   \
    }

// The one-argument insert() forwards to the other with an empty record. validateIntegrity() binds
// into a local array and leaves the record unchanged; isInserting set to false suits an update,
// which may give just some of the columns.
#define KESTRINE_DEFINE_TABLE(Table, Row, Companion, sqlName, COLUMNS, rowid, ...)                                     \
    KESTRINE_DEFINE_ROW_AND_DESCRIPTION(Table, Row, sqlName, COLUMNS, __VA_ARGS__)                                     \
    Companion Companion::insert(Required required)                                                                     \
    {                                                                                                                  \
        return insert(std::move(required), Companion());                                                               \
    }                                                                                                                  \
    Companion Companion::insert(Required required, Companion optional)                                                 \
    {                                                                                                                  \
        COLUMNS(KESTRINE_SET_REQUIRED)                                                                                 \
        return optional;                                                                                               \
    }                                                                                                                  \
    quint64 Companion::bindTo(::kestrine::SqlValue* cells) const                                                       \
    {                                                                                                                  \
        quint64 present = 0;                                                                                           \
        int i = 0;                                                                                                     \
        COLUMNS(KESTRINE_BIND_FIELD)                                                                                   \
        KESTRINE_ROWID_BIND_##rowid return present;                                                                    \
    }                                                                                                                  \
    std::vector<std::pair<QString, ::kestrine::SqlValue>> Companion::toColumns() const                                 \
    {                                                                                                                  \
        return ::kestrine::detail::companionColumns(*this);                                                            \
    }                                                                                                                  \
    QString Companion::toString() const                                                                                \
    {                                                                                                                  \
        QString out = QStringLiteral(#Companion "(");                                                                  \
        bool first = true;                                                                                             \
        COLUMNS(KESTRINE_ROW_TEXT)                                                                                     \
        KESTRINE_ROWID_TEXT_##rowid return out + QLatin1Char(')');                                                     \
    }                                                                                                                  \
    size_t qHash(const Companion& companion, size_t seed)                                                              \
    {                                                                                                                  \
        return ::kestrine::detail::columnsHash(companion.toColumns(), seed);                                           \
    }                                                                                                                  \
    void Table::validateIntegrity(const Companion& companion, bool isInserting)                                        \
    {                                                                                                                  \
        ::kestrine::SqlValue cells[::kestrine::detail::kMaxCells];                                                     \
        const quint64 present = companion.bindTo(cells);                                                               \
        ::kestrine::detail::throwIfInvalid(info(), cells, present, isInserting);                                       \
    }

// Pairs with KESTRINE_DECLARE_READ_ONLY_TABLE, which declares no insert record and no
// validateIntegrity() to define.
#define KESTRINE_DEFINE_READ_ONLY_TABLE(Table, Row, sqlName, COLUMNS, ...)                                             \
    KESTRINE_DEFINE_ROW_AND_DESCRIPTION(Table, Row, sqlName, COLUMNS, __VA_ARGS__)
