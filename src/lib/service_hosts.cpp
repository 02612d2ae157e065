#include <src/lib/service_hosts.h>

namespace jyv {

ServiceHosts const service_hosts{JYV_MAIN_HOST, JYV_AGENT_HOST, JYV_PARTNER_HOST, JYV_DOWNLOAD_HOST};

bool is_ours(trellis::url::Url const& address) {
    if (address.scheme() != "https")
        return false;
    auto const host = address.host();
    return host && (*host == service_hosts.main || *host == service_hosts.agent_portal ||
                    *host == service_hosts.partner_portal);
}

} // namespace jyv
