/*
 * Strips one trailing ".md": "a.md.md" gives "a.md", and "a.MD" stays whole.
 */
#include "features/notes/domain/note_file_name.h"

namespace kestrine {

QString noteIdOfFileName(QString fileName)
{
    const QLatin1String suffix(".md");
    if (fileName.endsWith(suffix)) {
        fileName.chop(suffix.size());
    }
    return fileName;
}

} // namespace kestrine
