/*
 * Cuts a picked path down to its file name, and that name to its suffix.
 */
#include "features/books/domain/picked_file.h"

#include <algorithm>

namespace kestrine {

QString pickedFileName(const QString& path)
{
    // With no separator cut is -1, so mid(0) keeps the whole name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString pickedFileSuffix(const QString& path)
{
    const QString name = pickedFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

} // namespace kestrine
