#include "core/text/encoding.h"

#include <QStringDecoder>

namespace kestrine::text {

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    // Stateless: a sequence cut off at the end counts as an error too.
    QStringDecoder decoder(
        QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString result = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return result;
}

namespace {

int encodingHexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<QString> percentDecode(const QString& text)
{
    if (!text.contains(QLatin1Char('%'))) {
        return text;
    }
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        if (i + 2 >= utf8.size()) {
            return std::nullopt;
        }
        const int high = encodingHexValue(utf8.at(i + 1));
        const int low = encodingHexValue(utf8.at(i + 2));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    return decodeUtf8Strict(bytes);
}

QString encodeUriComponent(const QString& text)
{
    // toPercentEncoding keeps letters, digits and "-._~" and writes upper-case hex; the rest of
    // ECMAScript's unreserved marks are added here.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!*'()"));
}

} // namespace kestrine::text
