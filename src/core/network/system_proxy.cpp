#include "core/network/system_proxy.h"

#include <QRegularExpression>

namespace kestrine {

namespace {

// A password may hold any of ":;,=/@" and blanks, so user information is taken to run up to the
// last "@" of its entry; too much removed is better than a secret shown.
QString proxyWordsWithoutCredentials(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = blanks.globalMatch(text);
    const auto appendWord
        = [&result](const QString& word) { result += word.mid(word.lastIndexOf(QLatin1Char('@')) + 1); };
    while (it.hasNext()) {
        const QRegularExpressionMatch blank = it.next();
        appendWord(text.mid(from, blank.capturedStart() - from));
        result += blank.captured();
        from = blank.capturedEnd();
    }
    appendWord(text.mid(from));
    return result;
}

QString proxyAddressWithoutCredentials(const QString& entry)
{
    const qsizetype at = entry.lastIndexOf(QLatin1Char('@'));
    if (at < 0) {
        return entry;
    }
    const qsizetype authority = entry.indexOf(QStringLiteral("//")) + 2;
    return entry.left(authority) + entry.mid(at + 1);
}
} // namespace

QString withoutCredentials(const QString& text)
{
    // An address "scheme://..." starts an entry at the text's start or after a blank, ";" or ",",
    // and runs to the next one: a blank inside a password does not end it. Text before the first
    // address (a "PROXY host:port" list) is taken word by word.
    static const QRegularExpression addressStart(QStringLiteral("(?:^|(?<=[\\s;,]))[A-Za-z][A-Za-z0-9+.\\-]*://"),
        QRegularExpression::UseUnicodePropertiesOption);
    QList<qsizetype> starts;
    QRegularExpressionMatchIterator it = addressStart.globalMatch(text);
    while (it.hasNext()) {
        starts.append(it.next().capturedStart());
    }
    starts.append(text.size());
    QString result = proxyWordsWithoutCredentials(text.left(starts.first()));
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        result += proxyAddressWithoutCredentials(text.mid(starts[i], starts[i + 1] - starts[i]));
    }
    return result;
}

} // namespace kestrine
