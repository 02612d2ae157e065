// How long test() takes for a service-origin pattern against a page address, the question the
// permission check asks on every call from a remote page.

#include <benchmark/benchmark.h>

#include <framework/url/pattern/url_pattern.h>

namespace {

using trellis::url::Url;
using trellis::url::pattern::UrlPattern;

UrlPattern compiled(char const* text) {
    auto init = UrlPattern::parse_constructor_string(text).release_value();
    init.pathname = "*";
    init.search = "*";
    init.hash = "*";
    return UrlPattern::create(init).release_value();
}

void test_matching_address(benchmark::State& state) {
    auto const pattern = compiled("https://app.example.vn");
    auto const page = Url::parse("https://app.example.vn/portal/orders/42?tab=items#summary").release_value();
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.test(page));
}
BENCHMARK(test_matching_address);

void test_other_host(benchmark::State& state) {
    auto const pattern = compiled("https://app.example.vn");
    auto const page =
        Url::parse("https://agent.example.vn/portal/orders/42?tab=items#summary").release_value();
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.test(page));
}
BENCHMARK(test_other_host);

void test_wildcard_in_path(benchmark::State& state) {
    auto const pattern = UrlPattern::create("https://app.example.vn/portal/*/42").release_value();
    auto const page = Url::parse("https://app.example.vn/portal/orders/42").release_value();
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.test(page));
}
BENCHMARK(test_wildcard_in_path);

void compile_origin(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(compiled("https://app.example.vn"));
}
BENCHMARK(compile_origin);

} // namespace

BENCHMARK_MAIN();
