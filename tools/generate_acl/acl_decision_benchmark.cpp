#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>
#include <tools/generate_acl/generated_authority.h>

#include <framework/acl/decision.h>

namespace {

using namespace trellis;

url::Url parse_or_exit(std::string const& text) {
    auto address = url::Url::parse(text);
    if (!address) {
        std::fprintf(stderr, "%s: %s\n", text.c_str(), address.error().message.c_str());
        std::exit(1);
    }
    return address.release_value();
}

acl::Authority const& authority() {
    static acl::Authority const generated = [] {
        auto made = acl::make_generated_authority();
        if (!made) {
            std::fprintf(stderr, "%s\n", made.error().message.c_str());
            std::exit(1);
        }
        return std::move(made).value();
    }();
    return generated;
}

// One call as the bridge decides it; the target budget is 200 ns.
void decide(benchmark::State& state, char const* page_host, char const* command) {
    auto const frontend = parse_or_exit("https://" JYV_MAIN_HOST "/");
    auto const page = parse_or_exit(std::string("https://") + page_host + "/dashboard?tab=1");
    acl::Call const call{command, "main", "main", page};
    for (auto _ : state) {
        auto decision = acl::decide_call(authority(), frontend, call);
        if (!decision) {
            state.SkipWithError("refused");
            break;
        }
        benchmark::DoNotOptimize(decision);
    }
}

void BM_OwnOriginModuleCommand(benchmark::State& state) {
    decide(state, JYV_MAIN_HOST, "plugin:window|title");
}
BENCHMARK(BM_OwnOriginModuleCommand);

// Tests the main host's pattern first, then matches the agent portal's.
void BM_RemotePageCommand(benchmark::State& state) {
    decide(state, JYV_AGENT_HOST, "update_ready");
}
BENCHMARK(BM_RemotePageCommand);

} // namespace
