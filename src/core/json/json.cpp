#include "core/json/json.h"
#include "core/json/json_plain_reals.h"

#include "core/errors/app_failure.h"
#include "core/text/real_text.h"

#include <cmath>
#include <limits>

namespace kestrine::json {

namespace {

[[noreturn]] void wrongKind(std::string_view key, const char* expected, const Json& value)
{
    throw FormatError(QStringLiteral("\"%1\" should be %2, got %3")
                          .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected),
                              QLatin1String(value.type_name())));
}

// nlohmann's own tree builder, refusing to open an array or object deeper than kMaxNesting. The
// reader itself keeps its nesting on the heap; what it builds is walked (copied, written, read) by
// recursive code, which a deep enough text would run off the stack.
class BoundedDepthBuilder final : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    explicit BoundedDepthBuilder(Json& result)
        : json_sax_dom_parser(result)
    {
    }

    bool start_object(std::size_t size)
    {
        enter();
        return json_sax_dom_parser::start_object(size);
    }
    bool end_object()
    {
        --_depth;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t size)
    {
        enter();
        return json_sax_dom_parser::start_array(size);
    }
    bool end_array()
    {
        --_depth;
        return json_sax_dom_parser::end_array();
    }

private:
    void enter()
    {
        if (++_depth > kMaxNesting) {
            throw FormatError(QStringLiteral("Nesting deeper than %1 levels").arg(kMaxNesting));
        }
    }

    int _depth = 0;
};

} // namespace

Json parse(const QByteArray& bytes)
{
    Json result;
    try {
        BoundedDepthBuilder builder(result);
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
