#include "program_icon.h"

#include <QIcon>

namespace kestrine::runner {

QIcon programIcon()
{
    // One large image; Qt scales it to whatever size the desktop asks for.
    return QIcon(QStringLiteral(":/runner/kestrine_icon_512x512.png"));
}

} // namespace kestrine::runner
