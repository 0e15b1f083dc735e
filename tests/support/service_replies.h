#pragma once

#include "core/errors/error_text.h"
#include "core/json/json.h"
#include "support/test_environment.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine::test {

// The service's envelope around `data` with the code "200".
inline Json okReply(Json data)
{
    return Json { { "code", 200 }, { "message", "ok" }, { "data", std::move(data) } };
}

// Runs `task` to its end: empty when it succeeded, else the text form of its failure.
template <class T> QString failureTextOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
        return {};
    } catch (...) {
        return errorText(std::current_exception());
    }
}

} // namespace kestrine::test
