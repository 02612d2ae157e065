// Parses every input of urltestdata.json with its base; reports the time per address.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <framework/url/parser.h>

namespace {

struct Address {
    std::string input;
    std::optional<trellis::url::UrlRecord> base;
};

std::vector<Address> load_addresses() {
    char const* directory = std::getenv("JYV_CONFORMANCE_DIR");
    std::ifstream file(std::string(directory ? directory : JYV_CONFORMANCE_DIR) + "/urltestdata.json");
    auto const data = nlohmann::json::parse(file, nullptr, false);
    std::vector<Address> addresses;
    if (!data.is_array())
        return addresses;
    for (auto const& row : data) {
        if (!row.is_object())
            continue;
        Address address{row.at("input").get<std::string>(), std::nullopt};
        // The base is parsed once, outside the measurement; a row whose base fails is left out.
        if (!row.at("base").is_null()) {
            auto base = trellis::url::basic_parse(row.at("base").get<std::string>());
            if (!base)
                continue;
            address.base = base.release_value();
        }
        addresses.push_back(std::move(address));
    }
    return addresses;
}

void parse_conformance_addresses(benchmark::State& state) {
    auto const addresses = load_addresses();
    if (addresses.empty()) {
        state.SkipWithError("urltestdata.json not found; set JYV_CONFORMANCE_DIR");
        return;
    }
    for (auto _ : state) {
        for (auto const& address : addresses) {
            auto result = trellis::url::basic_parse(address.input, address.base ? &*address.base : nullptr);
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["per_address"] =
        benchmark::Counter(static_cast<double>(addresses.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(parse_conformance_addresses);

} // namespace

BENCHMARK_MAIN();
