// A family's argument hashes one way, whatever a unit included before the provider templates. This
// unit includes the database's value type first, whose `qHash` takes any integer: an unqualified
// call in the template then found that one, so integer arguments hashed through it here and through
// Qt elsewhere (kept out of the unity batches, so this order is its own).
#include "core/persistence/sql_value.h"
#include "core/providers/provider_element.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace kestrine;

TEST(ProviderArgHash, AnIntegerHashesAsQtHashesIt)
{
    const quint16 value = 0xBEEF;
    EXPECT_EQ(detail::providerArgHash(value), ::qHash(value));
    EXPECT_EQ(detail::providerArgHash(std::optional<quint16>(value)), ::qHash(value) ^ 0x5bd1e995u);
    // A type of our own keeps its own hash, found beside it.
    EXPECT_EQ(detail::providerArgHash(SqlValue(QStringLiteral("a"))), qHash(SqlValue(QStringLiteral("a"))));
}
