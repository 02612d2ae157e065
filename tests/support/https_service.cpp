#include <sstream>
#include <stdexcept>

#include <tests/support/files.h>
#include <tests/support/https_service.h>

namespace jyv::test {

HttpsService::HttpsService(std::filesystem::path const& support_dir,
                           std::filesystem::path const& certificate_dir, int port)
    : m_log(m_routes.path() / "requests.log"),
      m_process({"python3", (support_dir / "https_service.py").string(), "--port", std::to_string(port),
                 "--cert", (certificate_dir / "server.pem").string(), "--key",
                 (certificate_dir / "server.key").string(), "--routes", m_routes.path().string(), "--log",
                 m_log.string()}) {
    if (m_process.read_line() != "ready")
        throw std::runtime_error("https_service.py did not start");
}

void HttpsService::set_routes(nlohmann::json const& routes) {
    // Renamed into place so that a request never reads a half-written table.
    auto const staged = m_routes.path() / "routes.json.new";
    write_file(staged, routes.dump());
    std::filesystem::rename(staged, m_routes.path() / "routes.json");
}

void HttpsService::put_file(std::string_view name, std::string_view content) {
    write_file(m_routes.path() / name, content);
}

std::vector<nlohmann::json> HttpsService::requests() const {
    std::vector<nlohmann::json> entries;
    if (!std::filesystem::exists(m_log))
        return entries;
    std::istringstream lines(read_file(m_log));
    for (std::string line; std::getline(lines, line);)
        entries.push_back(nlohmann::json::parse(line));
    return entries;
}

void HttpsService::clear_requests() {
    std::filesystem::remove(m_log);
}

} // namespace jyv::test
