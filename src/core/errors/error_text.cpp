/*
 * Turns a stored exception into text by rethrowing it and letting the catch clauses sort it by
 * type.
 */
#include "core/errors/error_text.h"

#include "core/errors/app_failure.h"

namespace kestrine {

QString errorText(std::exception_ptr error)
{
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!error) {
        return {};
    }
    try {
        // AppException must be caught before its base std::exception, or an ArgumentError's
        // sentence would gain the "Exception: " prefix.
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Exception: unknown error");
    }
}

QString errorMessage(std::exception_ptr error)
{
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure& e) {
        return e.message();
    } catch (...) {
        // A QuotaFailure holding "Full" gives "Full" above, while errorText() would give
        // "QuotaFailure: Full".
        return errorText(error);
    }
}

QString failureMessageOr(std::exception_ptr error, const QString& fallback)
{
    if (!error) {
        return fallback;
    }
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure& failure) {
        return failure.message();
    } catch (...) {
        return fallback;
    }
}

} // namespace kestrine
