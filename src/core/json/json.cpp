#include "core/json/json.h"
#include "core/json/json_plain_reals.h"

#include "core/errors/app_failure.h"
#include "core/text/real_text.h"

#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrine::json {

namespace {

[[noreturn]] void wrongKind(std::string_view key, const char* expected, const Json& value)
{
    throw FormatError(QStringLiteral("\"%1\" should be %2, got %3")
                          .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected),
                              QLatin1String(value.type_name())));
}

// Builds the tree nlohmann's own builder builds, a repeated key included (it keeps the place of its
// first appearance and takes the last value), in time linear in the text: ordered_json's insert
// compares a new key with every key before it, so an object of 100 000 keys took 17 s. An object
// past kScannedKeys finds its keys through an index of its own, kept while it is open. It refuses to
// open an array or object deeper than kMaxNesting: the reader itself keeps its nesting on the heap,
// but what it builds is walked (copied, written, read) by recursive code, which a deep enough text
// would run off the stack.
class LinearTreeBuilder final {
public:
    explicit LinearTreeBuilder(Json& root)
        : _root(root)
    {
    }

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(Json::number_integer_t value) { return place(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return place(value); }
    bool string(std::string& value) { return place(std::move(value)); }
    bool binary(Json::binary_t& value) { return place(std::move(value)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool key(std::string& key)
    {
        Open& object = _open.back();
        Members& members = *object.value->get_ptr<Json::object_t*>();
        if (const std::optional<std::size_t> at = find(object, members, key)) {
            _element = &members[*at].second;
            return true;
        }
        members.emplace_back(std::move(key), Json());
        if (!object.table.empty()) {
            indexMember(object, members, members.size() - 1);
        }
        _element = &members.back().second;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array() { return close(); }

    template <class Failure> bool parse_error(std::size_t, const std::string&, const Failure& failure)
    {
        throw failure;
    }

private:
    using Members = std::vector<std::pair<const std::string, Json>>;
    static_assert(std::is_base_of_v<Members, Json::object_t>);
    // Below this many keys a look along the object is cheaper than an index.
    static constexpr std::size_t kScannedKeys = 16;

    // An open container and, for an object past kScannedKeys, the index of its keys: an open
    // addressing table whose entries are empty (0) or a member's position plus one, at most half of
    // them taken. A table of positions rather than a map of copied keys: the nodes and keys of a map
    // cost the allocator more than the reading itself, and grew faster than the object (15 times the
    // time at four times the keys, where this table takes five).
    struct Open {
        Json* value;
        std::vector<std::uint32_t> table {};
    };

    // Keys come from outside: hashed with the process's random seed, so no answer can be made whose
    // keys all fall on one slot (a fixed hash, std::hash's, can be).
    static std::size_t slotOf(const std::vector<std::uint32_t>& table, std::string_view key)
    {
        return qHash(QByteArrayView(key.data(), qsizetype(key.size())), QHashSeed::globalSeed()) & (table.size() - 1);
    }

    static void indexMember(Open& object, const Members& members, std::size_t at)
    {
        if (2 * (at + 1) > object.table.size()) {
            object.table.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * (at + 1))), 0);
            for (std::size_t i = 0; i < at; ++i) {
                indexMember(object, members, i);
            }
        }
        std::size_t slot = slotOf(object.table, members[at].first);
        while (object.table[slot] != 0) {
            slot = (slot + 1) & (object.table.size() - 1);
        }
        object.table[slot] = std::uint32_t(at + 1);
    }

    static std::optional<std::size_t> find(Open& object, const Members& members, const std::string& key)
    {
        if (object.table.empty() && members.size() >= kScannedKeys) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                indexMember(object, members, i);
            }
        }
        if (!object.table.empty()) {
            for (std::size_t slot = slotOf(object.table, key); object.table[slot] != 0;
                 slot = (slot + 1) & (object.table.size() - 1)) {
                if (members[object.table[slot] - 1].first == key) {
                    return object.table[slot] - 1;
                }
            }
            return std::nullopt;
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].first == key) {
                return i;
            }
        }
        return std::nullopt;
    }

    // Puts `value` where the text is: the root, the next item of the open array, or the value of the
    // key just read (replacing an earlier value of a repeated key).
    template <class Value> Json* put(Value&& value)
    {
        if (_open.empty()) {
            _root = Json(std::forward<Value>(value));
            return &_root;
        }
        Json& container = *_open.back().value;
        if (container.is_array()) {
            container.get_ptr<Json::array_t*>()->emplace_back(std::forward<Value>(value));
            return &container.back();
        }
        *_element = Json(std::forward<Value>(value));
        return _element;
    }
    template <class Value> bool place(Value&& value)
    {
        put(std::forward<Value>(value));
        return true;
    }

    bool open(Json::value_t kind)
    {
        if (int(_open.size()) >= kMaxNesting) {
            throw FormatError(QStringLiteral("Nesting deeper than %1 levels").arg(kMaxNesting));
        }
        // An element of the container below never moves while this one is open: nothing is added
        // to that container until this one closes.
        _open.push_back({ put(kind) });
        return true;
    }
    bool close()
    {
        _open.pop_back();
        return true;
    }

    Json& _root;
    std::vector<Open> _open;
    Json* _element = nullptr;
};

} // namespace

Json parse(const QByteArray& bytes)
{
    Json result;
    try {
        LinearTreeBuilder builder(result);
        Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &builder);
    } catch (const Json::exception& e) {
        // Malformed text, and also a number beyond a double's range (an out_of_range error).
        throw FormatError(QString::fromUtf8(e.what()));
    }
    return result;
}

QByteArray dump(const Json& value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {

void jsonAppendPlain(std::string& out, const Json& value)
{
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                out += ',';
            }
            first = false;
            out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
            out += ':';
            jsonAppendPlain(out, it.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& item : value) {
            if (!first) {
                out += ',';
            }
            first = false;
            jsonAppendPlain(out, item);
        }
        out += ']';
    } else if (value.is_number_float()) {
        const double real = value.get<double>();
        if (!std::isfinite(real)) {
            throw FormatError(
                QStringLiteral("Converting object to an encodable object failed: ") + text::shortestReal(real));
        }
        out += text::shortestReal(real).toStdString();
    } else {
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

} // namespace

QByteArray dumpPlainReals(const Json& value)
{
    std::string out;
    jsonAppendPlain(out, value);
    return QByteArray::fromStdString(out);
}

const Json* find(const Json& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> readOptionalString(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        wrongKind(key, "a text", *v);
    }
    return QString::fromStdString(v->get_ref<const std::string&>());
}

QString readString(const Json& object, std::string_view key, const QString& fallback)
{
    return readOptionalString(object, key).value_or(fallback);
}

std::optional<double> readOptionalDouble(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_number()) {
        wrongKind(key, "a number", *v);
    }
    return v->get<double>();
}

double readDouble(const Json& object, std::string_view key, double fallback)
{
    return readOptionalDouble(object, key).value_or(fallback);
}

std::optional<qint64> readOptionalInt(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    constexpr double kInt64Bound = 0x1p63;
    if (v->is_number_unsigned()) {
        // Only what does not fit a signed 64-bit integer is read as unsigned.
        if (v->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            wrongKind(key, "an integer in the 64-bit range", *v);
        }
        return qint64(v->get<quint64>());
    }
    if (v->is_number_integer()) {
        return v->get<qint64>();
    }
    if (v->is_number_float()) {
        // A real where an integer is expected is cut toward zero, when its whole part fits.
        const double real = std::trunc(v->get<double>());
        if (!(real >= -kInt64Bound && real < kInt64Bound)) {
            wrongKind(key, "an integer in the 64-bit range", *v);
        }
        return qint64(real);
    }
    wrongKind(key, "a number", *v);
}

qint64 readInt(const Json& object, std::string_view key, qint64 fallback)
{
    return readOptionalInt(object, key).value_or(fallback);
}

std::optional<bool> readOptionalBool(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_boolean()) {
        wrongKind(key, "a flag", *v);
    }
    return v->get<bool>();
}

bool readBool(const Json& object, std::string_view key, bool fallback)
{
    return readOptionalBool(object, key).value_or(fallback);
}

QStringList readStringList(const Json& object, std::string_view key)
{
    QStringList out;
    const Json* list = readArray(object, key);
    if (!list) {
        return out;
    }
    for (const auto& item : *list) {
        if (!item.is_string()) {
            wrongKind(key, "a list of texts", item);
        }
        out.push_back(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return out;
}

const Json* readObject(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (!v || v->is_null()) {
        return nullptr;
    }
    if (!v->is_object()) {
        wrongKind(key, "an object", *v);
    }
    return v;
}

const Json* readArray(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (!v || v->is_null()) {
        return nullptr;
    }
    if (!v->is_array()) {
        wrongKind(key, "a list", *v);
    }
    return v;
}

std::optional<QString> valueAsText(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    if (value.is_number_float()) {
        // ECMAScript-like: whole reals keep their ".0", as the service's own texts do.
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e21) {
            return QString::number(d, 'f', 0) + QStringLiteral(".0");
        }
        return QString::fromStdString(value.dump());
    }
    return QString::fromStdString(value.dump());
}

} // namespace kestrine::json
