#include "core/text/base64_text.h"

#include "core/errors/app_failure.h"

#include <gtest/gtest.h>

using namespace kestrine;

TEST(Base64TextTest, RfcVectorsBothWays)
{
    const std::pair<QByteArray, QString> vectors[] = {
        { "", QString() },
        { "f", QStringLiteral("Zg==") },
        { "fo", QStringLiteral("Zm8=") },
        { "foo", QStringLiteral("Zm9v") },
        { "foob", QStringLiteral("Zm9vYg==") },
        { "fooba", QStringLiteral("Zm9vYmE=") },
        { "foobar", QStringLiteral("Zm9vYmFy") },
        { QByteArray("\xfb\xff\xbf", 3), QStringLiteral("+/+/") },
    };
    for (const auto& [bytes, text] : vectors) {
        QString out = QStringLiteral("x");
        text::appendBase64(out, bytes);
        EXPECT_EQ(out, QStringLiteral("x") + text);
        EXPECT_EQ(text::base64Length(bytes.size()), text.size());
        EXPECT_EQ(text::decodeBase64Strict(text), bytes);
    }
}

TEST(Base64TextTest, RefusesWhatIsNotBase64)
{
    const std::pair<QString, QString> table[] = {
        { QStringLiteral("Zg="), QStringLiteral("Invalid length, must be multiple of four") },
        { QStringLiteral("Zg"), QStringLiteral("Invalid length, must be multiple of four") },
        { QStringLiteral("Z==="), QStringLiteral("Invalid padding character") },
        { QStringLiteral("Z=g="), QStringLiteral("Invalid padding character") },
        { QStringLiteral("Zm9-"), QStringLiteral("Invalid character") },
        { QStringLiteral("Zm 9"), QStringLiteral("Invalid character") },
        { QStringLiteral("Zm9ü"), QStringLiteral("Invalid character") },
    };
    for (const auto& [input, message] : table) {
        try {
            text::decodeBase64Strict(input);
            ADD_FAILURE() << "decoded " << input.toStdString();
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), message) << input.toStdString();
        }
    }
}
