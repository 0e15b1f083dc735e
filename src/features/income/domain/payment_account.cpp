#include "features/income/domain/payment_account.h"

namespace kestrine {

QString payoutChannelLabel(const QString& channel)
{
    if (channel == payout_channels::kAlipay) {
        return QStringLiteral("支付宝");
    }
    if (channel == payout_channels::kWechat) {
        return QStringLiteral("微信");
    }
    return channel;
}

PaymentAccount PaymentAccount::fromJson(const Json& object)
{
    PaymentAccount account;
    account.id = json::readInt(object, "id");
    account.channel = json::readString(object, "channel");
    account.realName = json::readString(object, "realName");
    account.account = json::readString(object, "account");
    // Sent but not kept; a value of another kind still fails the parse.
    json::readOptionalString(object, "status");
    return account;
}

} // namespace kestrine
