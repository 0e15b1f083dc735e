#include "core/storage/store_names.h"

namespace kestrine {

namespace {

// One plain name: a part of a path can only name an entry of the folder it is put in.
bool isPlainPart(const QString& part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..")
        && !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\')) && !part.contains(QChar(0));
}

} // namespace

QString StoreName::name() const
{
    const QString own = QString::fromLatin1(_pattern);
    return _folder ? _folder->name() + QLatin1Char('/') + own : own;
}

QString StoreName::form(std::initializer_list<QString> parts) const
{
    QString formed;
    const QString* part = parts.begin();
    for (const char* at = _pattern; *at != '\0'; ++at) {
        if (*at != '<') {
            formed += QLatin1Char(*at);
            continue;
        }
        // The declaration has one argument per placeholder (checked while compiling).
        if (isPath() && !isPlainPart(*part)) {
            return {};
        }
        formed += *part++;
        while (*at != '>') {
            ++at;
        }
    }
    return formed;
}

QString StoreName::formFromRoot(std::initializer_list<QString> parts) const
{
    if (_folder && _folder->hasPlaceholder()) {
        return {};
    }
    const QString own = form(parts);
    if (own.isEmpty() || !_folder) {
        return own;
    }
    return _folder->formFromRoot({}) + QLatin1Char('/') + own;
}

QString StoreName::join(const QString& folder, const QString& relative)
{
    if (folder.isEmpty() || relative.isEmpty()) {
        return {};
    }
    return folder.endsWith(QLatin1Char('/')) ? folder + relative : folder + QLatin1Char('/') + relative;
}

} // namespace kestrine
