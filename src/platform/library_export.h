#pragma once

// What libapp.so shows outside itself: the program's entry and what the module libraries
// (webview/) use. The optimised library is built with every other symbol hidden, so that loading
// it binds its references to itself without looking them up; the unoptimised build, which the
// tests link, shows everything.
#define KESTRINE_EXPORT __attribute__((visibility("default")))
