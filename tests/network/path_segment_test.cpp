#include "core/errors/app_failure.h"
#include "core/network/http_url.h"
#include "core/network/path_segment.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(PathSegment, EncodesAnIdAsOneSegment)
{
    struct Case {
        QString id;
        QString segment;
    };
    const std::vector<Case> cases = {
        { "abc-123", "abc-123" },
        { "a b", "a%20b" },
        { "50%", "50%25" },
        { "a%2Fb", "a%252Fb" },
        { "x:y", "x%3Ay" },
        { "..a", "..a" },
        { "笔记", "%E7%AC%94%E8%AE%B0" },
        { "a\\b", "a%5Cb" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathSegment(c.id), c.segment) << c.id.toStdString();
        // Joined to the base, the id stays one segment of the path.
        const QUrl url
            = http_url::join(QStringLiteral("https://svc.test/api"), QStringLiteral("/library/") + pathSegment(c.id));
        EXPECT_EQ(url.path(QUrl::FullyEncoded), QStringLiteral("/api/library/") + c.segment) << c.id.toStdString();
    }
    EXPECT_EQ(pathSegment(qint64(42)), QStringLiteral("42"));
    EXPECT_EQ(pathSegment(qint64(-1)), QStringLiteral("-1"));
}

TEST(PathSegment, RefusesIdsThatLeaveTheirSegment)
{
    for (const QString id : { "", ".", "..", "x/../../folders/3", "a?b=1", "a#frag", "/", "../x" }) {
        try {
            pathSegment(id);
            ADD_FAILURE() << "accepted " << id.toStdString();
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.toString(), QStringLiteral("资源编号无效，请求未发送"));
        }
    }
}

} // namespace
} // namespace kestrine
