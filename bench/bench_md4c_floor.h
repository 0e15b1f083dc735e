#pragma once

#include "bench_cpu_time.h"

#include <QByteArray>

#include <md4c-html.h>

#include <cstdio>
#include <string>

namespace kestrine::bench {

// md4c's own reading of a text into HTML with the given parser flags, in this thread's processor
// time: what any renderer of markdown built on md4c cannot go below.
inline double md4cToHtmlMs(const QByteArray& utf8, unsigned flags)
{
    std::string html;
    html.reserve(size_t(utf8.size()) * 2);
    const double start = threadCpuMs();
    md_html(
        utf8.constData(), MD_SIZE(utf8.size()),
        [](const MD_CHAR* text, MD_SIZE size, void* out) { static_cast<std::string*>(out)->append(text, size); }, &html,
        flags, 0);
    const double ms = threadCpuMs() - start;
    if (html.empty()) {
        std::printf("md4c wrote nothing\n");
    }
    return ms;
}

} // namespace kestrine::bench
