/*
 * Converts a stored value to the type a reader asks for, and gives it a debug text and a hash.
 * Each function switches on the stored type first, so the direct accessors, which throw on a
 * mismatch, are called only for the type they fit. NULL reads as zero or as empty text or bytes.
 */
#include "core/persistence/sql_value.h"

#include <QHashFunctions>
#include <QLocale>

namespace kestrine {

qint64 SqlValue::toInt() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return integer();
    case Type::Real:
        // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(real());
    case Type::Text:
        // The text must be an integer as a whole, apart from spaces around it; "12abc" and "2.5"
        // both give 0.
        return text().trimmed().toLongLong();
    case Type::Blob:
        return QString::fromUtf8(blob()).trimmed().toLongLong();
    }
    return 0;
}

double SqlValue::toReal() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return double(integer());
    case Type::Real:
        return real();
    case Type::Text:
        return text().trimmed().toDouble();
    case Type::Blob:
        return QString::fromUtf8(blob()).trimmed().toDouble();
    }
    return 0;
}

QString SqlValue::toText() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(integer());
    case Type::Real:
        // Uses as few digits as still read back as the same double, so 0.1 stays "0.1". The real
        // 3.0 becomes "3", the same text as the integer 3.
        return QString::number(real(), 'g', QLocale::FloatingPointShortest);
    case Type::Text:
        return text();
    case Type::Blob:
        return QString::fromUtf8(blob());
    }
    return {};
}

QByteArray SqlValue::toBlob() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Blob:
        return blob();
    // Numbers turn into the bytes of their text, so the integer 12 gives the two bytes of "12".
    default:
        return toText().toUtf8();
    }
}

QString SqlValue::toDebugString() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("NULL");
    case Type::Integer:
    case Type::Real:
        return toText();
    case Type::Text:
        return QLatin1Char('\'') + text() + QLatin1Char('\'');
    case Type::Blob:
        return QStringLiteral("x'") + QString::fromLatin1(blob().toHex()) + QLatin1Char('\'');
    }
    return {};
}

// Mixes a number for the type into the hash, because the integer 1 and the real 1.0 are unequal
// and should tend to land apart. Values that compare equal must go on hashing alike, so change
// this together with operator==.
size_t qHash(const SqlValue& value, size_t seed)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return qHash(0, seed);
    case SqlValue::Type::Integer:
        return qHashMulti(seed, 1, value.integer());
    case SqlValue::Type::Real:
        return qHashMulti(seed, 2, value.real());
    case SqlValue::Type::Text:
        return qHashMulti(seed, 3, value.text());
    case SqlValue::Type::Blob:
        return qHashMulti(seed, 4, value.blob());
    }
    return seed;
}

} // namespace kestrine
