#pragma once

namespace kestrine::runner {

// The system's font configuration, loaded on a thread of its own while the program starts (it
// reads and parses every configuration file and font cache, a few milliseconds the window needs
// for nothing else), and ready before the library draws its first text.
//
// Web-font copies (WOFF and WOFF2 files) are left out of it: some packages install them beside
// the TrueType file of the same family (the Material icon font does), and FreeType would inflate
// the one Qt picks at every start.
class FontConfiguration final {
public:
    FontConfiguration() = delete;

    // Starts the load; called once, first thing in the program.
    static void loadInBackground();
    // Returns once the load has finished. Everything that lays out or draws text comes after it.
    static void waitUntilLoaded();
};

} // namespace kestrine::runner
