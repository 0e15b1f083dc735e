#pragma once

class QIcon;

namespace kestrine::runner {

// The program's own icon, compiled into the program: its windows and dialogs carry it.
QIcon programIcon();

} // namespace kestrine::runner
