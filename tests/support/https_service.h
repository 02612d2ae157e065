#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tests/support/process.h>
#include <tests/support/temp_dir.h>

namespace jyv::test {

// A running https_service.py with a route folder and request log of its own, for tests that talk to a
// real HTTPS server. See https_service.py for the route table's form.
class HttpsService {
public:
    // `support_dir` holds https_service.py; `certificate_dir` holds server.pem and server.key as
    // make_test_ca.sh writes them. Returns once the service listens on 127.0.0.1:`port`.
    HttpsService(std::filesystem::path const& support_dir, std::filesystem::path const& certificate_dir,
                 int port);

    // Replaces the route table; the next request already sees the new one.
    void set_routes(nlohmann::json const& routes);
    // A file in the route folder, for "body_file".
    void put_file(std::string_view name, std::string_view content);

    // The requests logged since the last clear_requests(), oldest first.
    std::vector<nlohmann::json> requests() const;
    void clear_requests();

private:
    TempDir m_routes;
    std::filesystem::path m_log;
    ChildProcess m_process;
};

} // namespace jyv::test
