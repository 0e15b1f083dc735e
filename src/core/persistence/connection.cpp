/*
 * Wraps the SQLite C API: opens the file, prepares statements, binds arguments, steps through rows
 * and turns error codes into SqliteError. A run goes from prepare() to bind() to step(), and a
 * row's values are read before the next step. The connection owns the cached statements and lends
 * them out through leases; the end of a lease resets a cached statement or deletes a one-off copy.
 * Leases must end before close(), which deletes cached statements even while they are in use.
 */
#include "core/persistence/connection.h"

#include "core/persistence/database_errors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <sqlite3.h>

namespace kestrine {

namespace {

// Statements kept prepared per connection; the application uses far fewer distinct ones.
constexpr int kCacheLimit = 256;

// Must come before any other call on the connection, since SQLite keeps only the latest error.
[[noreturn]] void throwFor(sqlite3* db, int code)
{
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw SqliteError(extended, QString::fromUtf8(message));
}

} // namespace

Statement::~Statement()
{
    sqlite3_finalize(_statement);
}

void Statement::bind(const SqlArgs& args)
{
    bind(args.data(), int(args.size()));
}

void Statement::bind(const SqlValue* values, int count)
{
    for (int i = 0; i < count; ++i) {
        // SQLite numbers parameters from 1, so values[0] goes to ?1.
        bindOne(i + 1, values[i]);
    }
}

// Parameters count the present cells, not their positions: with width 4 and bits 1 and 3 set,
// cells[1] goes to ?1 and cells[3] to ?2. The SQL must name its columns in that same order, and
// width can be at most 64, the bits in the mask.
void Statement::bindPresent(const SqlValue* cells, int width, quint64 present)
{
    int parameter = 0;
    for (int i = 0; i < width; ++i) {
        if (present & (quint64(1) << i)) {
            bindOne(++parameter, cells[i]);
        }
    }
}

void Statement::bindOne(int parameter, const SqlValue& value)
{
    int rc = SQLITE_OK;
    switch (value.type()) {
    case SqlValue::Type::Null:
        rc = sqlite3_bind_null(_statement, parameter);
        break;
    case SqlValue::Type::Integer:
        rc = sqlite3_bind_int64(_statement, parameter, value.integer());
        break;
    case SqlValue::Type::Real:
        rc = sqlite3_bind_double(_statement, parameter, value.real());
        break;
    case SqlValue::Type::Text: {
        const QString& text = value.text();
        // The length is in bytes, two for each UTF-16 unit.
        rc = sqlite3_bind_text16(_statement, parameter, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
        break;
    }
    case SqlValue::Type::Blob: {
        const QByteArray& bytes = value.blob();
        rc = sqlite3_bind_blob(_statement, parameter, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        break;
    }
    }
    if (rc != SQLITE_OK) {
        throwFor(_db, rc);
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throwFor(_db, rc);
}

void Statement::reset()
{
    // The result is not checked, because it repeats a failure that step() has already thrown.
    sqlite3_reset(_statement);
    // A reset alone keeps the bindings, which point into arguments that may be gone by the next
    // use.
    sqlite3_clear_bindings(_statement);
    // An idle cached statement would otherwise hold on to these texts.
    std::fill(_lastTexts.begin(), _lastTexts.end(), QString());
}

int Statement::columnCount() const
{
    return sqlite3_column_count(_statement);
}

QString Statement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(_statement, index));
}

SqlValue Statement::value(int index) const
{
    switch (sqlite3_column_type(_statement, index)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(_statement, index)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(_statement, index));
    case SQLITE_TEXT:
        return SqlValue(text(index));
    case SQLITE_BLOB:
        return SqlValue(blob(index));
    default:
        return {};
    }
}

bool Statement::isNull(int index) const
{
    return sqlite3_column_type(_statement, index) == SQLITE_NULL;
}

qint64 Statement::int64(int index) const
{
    return sqlite3_column_int64(_statement, index);
}

double Statement::real(int index) const
{
    return sqlite3_column_double(_statement, index);
}

QString Statement::text(int index) const
{
    // The text is fetched before its length, because this call converts the value to UTF-16 and
    // the byte count then refers to that form.
    const auto* data = static_cast<const QChar*>(sqlite3_column_text16(_statement, index));
    if (!data) {
        return {};
    }
    const qsizetype length = sqlite3_column_bytes16(_statement, index) / 2;
    if (length == 0) {
        // Empty but not null, unlike the result for a NULL column above.
        return QString(data, 0);
    }
    // A status, a kind or an owner holds the same few texts row after row: a text equal to the one
    // its column read last shares that one's memory instead of taking its own.
    if (_lastTexts.empty()) {
        _lastTexts.resize(size_t(columnCount()));
    }
    if (size_t(index) >= _lastTexts.size()) {
        return QString(data, length);
    }
    QString& last = _lastTexts[size_t(index)];
    if (last.size() != length || std::memcmp(last.constData(), data, size_t(length) * sizeof(QChar)) != 0) {
        last = QString(data, length);
    }
    return last;
}

QByteArray Statement::blob(int index) const
{
    // SQLite gives a null pointer for a zero-length blob as well as for NULL; isNull() tells the
    // two apart.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(_statement, index));
    const int bytes = sqlite3_column_bytes(_statement, index);
    return data ? QByteArray(data, bytes) : QByteArray();
}

Connection::~Connection()
{
    close();
}

void Connection::open()
{
    if (_db) {
        return;
    }
    // SQLite creates a missing file but not the folders above it.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
    // once.
    const int rc = sqlite3_open_v2(
        _path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle; the error is read from it before it is
        // closed.
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw SqliteError(extended, message);
    }
    sqlite3_extended_result_codes(db, 1);
    _db = db;
}

void Connection::close()
{
    // Statements go first, since sqlite3_close_v2 keeps the connection alive until the last one is
    // finalized.
    for (Statement* statement : std::as_const(_cache)) {
        delete statement;
    }
    _cache.clear();
    if (_db) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

Connection::Lease::~Lease()
{
    // A lease that was moved from holds null, so the statement is released once.
    if (_statement) {
        _owner->release(_statement, _owned);
    }
}

void Connection::release(Statement* statement, bool owned)
{
    if (owned) {
        delete statement;
        return;
    }
    statement->reset();
    statement->_inUse = false;
}

Connection::Lease Connection::prepare(const QString& sql)
{
    if (!_db) {
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("The database connection is not open."));
    }
    if (Statement* cached = _cache.value(sql); cached && !cached->_inUse) {
        cached->_inUse = true;
        return Lease(this, cached, false);
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    if (rc != SQLITE_OK) {
        throwFor(_db, rc);
    }
    // SQLite reports success with no statement for blank text or a lone comment.
    if (!raw) {
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("The statement is empty."));
    }
    // For "SELECT 1; SELECT 2" the tail is " SELECT 2" and the call is refused; trailing spaces
    // pass.
    if (tail && !QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(raw);
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("Only one statement may be run at a time."));
    }
    auto* statement = new Statement(_db, raw);
    if (_cache.contains(sql)) {
        // The cached one is busy (a statement run while another use of it is open): a one-off copy.
        return Lease(this, statement, true);
    }
    // A full cache drops all its idle statements at once. Busy ones stay because a lease points at
    // them: with 256 entries and 2 in use, 2 remain and the new one makes 3.
    if (_cache.size() >= kCacheLimit) {
        for (auto it = _cache.begin(); it != _cache.end();) {
            if (!it.value()->_inUse) {
                delete it.value();
                it = _cache.erase(it);
            } else {
                ++it;
            }
        }
    }
    statement->_inUse = true;
    _cache.insert(sql, statement);
    return Lease(this, statement, false);
}

void Connection::execute(const QString& sql, const SqlArgs& args)
{
    Lease statement = prepare(sql);
    statement->bind(args);
    // Stepping to the end lets the statement finish even when it returns rows.
    while (statement->step()) { }
}

SqlResult Connection::query(const QString& sql, const SqlArgs& args)
{
    Lease statement = prepare(sql);
    statement->bind(args);
    const int columns = statement->columnCount();
    QStringList names;
    for (int i = 0; i < columns; ++i) {
        names << statement->columnName(i);
    }
    SqlResult result(names);
    while (statement->step()) {
        for (int i = 0; i < columns; ++i) {
            // Cells are appended row after row, in the order of the names.
            result.appendValue(statement->value(i));
        }
    }
    return result;
}

int Connection::changes() const
{
    return sqlite3_changes(_db);
}

qint64 Connection::lastInsertRowid() const
{
    return sqlite3_last_insert_rowid(_db);
}

bool Connection::inTransaction() const
{
    // Autocommit is off from BEGIN until COMMIT or ROLLBACK, including a rollback SQLite does
    // itself after some errors.
    return _db && !sqlite3_get_autocommit(_db);
}

int Connection::userVersion()
{
    // SQLite reports 0 for a file whose version was never set.
    const SqlResult result = query(QStringLiteral("PRAGMA user_version"));
    return result.isEmpty() ? 0 : int(result.value(0, 0).toInt());
}

void Connection::setUserVersion(int version)
{
    // A pragma takes no parameters; the version is our own integer.
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void Connection::throwError(int code) const
{
    throwFor(_db, code);
}

} // namespace kestrine
