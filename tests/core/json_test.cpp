#include "core/errors/app_failure.h"
#include "core/json/json.h"

#include <gtest/gtest.h>

using namespace kestrine;

TEST(JsonReaders, LenientAboutMissingStrictAboutKinds)
{
    const Json j = Json::parse(R"({"name":"Amy","n":3,"r":4.9,"flag":true,"nil":null,"list":["a","b"],"obj":{"x":1}})");
    EXPECT_EQ(json::readString(j, "name"), QStringLiteral("Amy"));
    EXPECT_EQ(json::readString(j, "missing"), QString());
    EXPECT_EQ(json::readString(j, "nil", QStringLiteral("默认")), QStringLiteral("默认"));
    EXPECT_EQ(json::readOptionalString(j, "missing"), std::nullopt);
    EXPECT_EQ(json::readInt(j, "n"), 3);
    EXPECT_EQ(json::readInt(j, "r"), 4); // reals are accepted where integers are expected
    EXPECT_EQ(json::readInt(j, "missing"), 0);
    EXPECT_DOUBLE_EQ(json::readDouble(j, "n"), 3.0);
    EXPECT_TRUE(json::readBool(j, "flag"));
    EXPECT_FALSE(json::readBool(j, "missing"));
    EXPECT_EQ(json::readStringList(j, "list"), QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(json::readStringList(j, "missing"), QStringList());
    ASSERT_NE(json::readObject(j, "obj"), nullptr);
    EXPECT_EQ(json::readObject(j, "nil"), nullptr);

    EXPECT_THROW(json::readString(j, "n"), FormatError);
    EXPECT_THROW(json::readInt(j, "name"), FormatError);
    EXPECT_THROW(json::readBool(j, "n"), FormatError);
    EXPECT_THROW(json::readArray(j, "obj"), FormatError);
    EXPECT_THROW(json::parse("{broken"), FormatError);
}

TEST(JsonReaders, KeepsKeyOrderAndNumberKinds)
{
    const Json j = json::parse(R"({"z":1,"a":3.0,"m":2})");
    EXPECT_EQ(json::dump(j), QByteArray(R"({"z":1,"a":3.0,"m":2})"));
    EXPECT_EQ(json::valueAsText(j["z"]), QStringLiteral("1"));
    EXPECT_EQ(json::valueAsText(j["a"]), QStringLiteral("3.0"));
    EXPECT_EQ(json::valueAsText(Json("x")), QStringLiteral("x"));
    EXPECT_EQ(json::valueAsText(Json()), std::nullopt);
}
