#pragma once

#include <string_view>

#include <framework/url/url.h>

namespace jyv {

// The service's host names, fixed when the program is built: lower case, without a port.
struct ServiceHosts {
    std::string_view main; // the own origin and the default start address
    std::string_view agent_portal;
    std::string_view partner_portal;
    std::string_view download; // the update endpoint's host; not one of the pages' hosts
};

extern ServiceHosts const service_hosts;

// True exactly for https addresses on the main, agent portal or partner portal host, compared as the
// address parser writes hosts; port, path, query and user information are not looked at.
bool is_ours(trellis::url::Url const& address);

} // namespace jyv
