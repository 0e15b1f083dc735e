/*
 * Judges whether a name can be used as a single file name, without altering it. Special names,
 * forbidden characters and bad endings are refused first, and the device name test has the last
 * word.
 */
#include "core/storage/file_names.h"

#include <QStringList>

namespace kestrine {

namespace {

bool isDeviceName(const QString& name)
{
    // Windows reserves these whatever the extension: "nul.zip" names the device too.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    // The stem ends at the first dot and is trimmed and upper-cased, so "con .txt" becomes "CON"
    // and matches.
    static const QStringList fixed{ QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$") };
    if (fixed.contains(stem)) {
        return true;
    }
    // "com1.tar.gz" gives "COM1" and is refused, while "COM0" and "COM10" pass.
    return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
        && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

} // namespace

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char(':')) {
            return false;
        }
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) {
        return false;
    }
    return !isDeviceName(name);
}

} // namespace kestrine
