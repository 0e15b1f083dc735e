#pragma once

namespace kestrine::runner {

class ConsoleSystem;

// A new console only for a program started under a debugger without a console of its own.
bool needsDebugConsole(bool attachedToParent, bool debuggerAttached);

// Attaches to the parent's console, or opens one when `needsDebugConsole` says so; a failure leaves
// the program without a console.
void prepareConsole(ConsoleSystem& console);

void openDebugConsole(ConsoleSystem& console);

} // namespace kestrine::runner
