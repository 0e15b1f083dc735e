/*
 * Builds the picture loader on a client of its own: connect and receive limits follow the shared
 * settings, while the overall deadline and body cap are those for pictures.
 */
#include "shared/images/image_providers.h"

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/providers/clock_provider.h"
#include "shared/images/image_decoding.h"

namespace kestrine {

std::shared_ptr<NetworkImageLoader> buildNetworkImageLoader(Ref& ref)
{
    const HttpLimits limits = ref.watch(httpLimitsProvider);
    TransferLimits transfer;
    transfer.connect = limits.connect;
    transfer.receive = limits.receive;
    transfer.overall = kImageDeadline;
    auto client = createPlainHttpClient(QString(), transfer, kImageMaxBytes, {}, ref.watch(clockProvider));
    // Captures its own copy before the client is moved away below.
    ref.onDispose([client]() { client->close(); });
    return std::make_shared<NetworkImageLoader>(std::move(client));
}

} // namespace kestrine
