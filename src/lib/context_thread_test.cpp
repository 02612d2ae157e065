#include <stdexcept>

#include <gtest/gtest.h>
#include <pthread.h>
#include <tests/support/test_context.h>

#include <src/lib/context_thread.h>

namespace jyv {
namespace {

trellis::app::Context small_context(trellis::app::AssetTable assets) {
    auto context = trellis::app::test_context();
    context.assets = std::make_unique<trellis::app::AssetTable>(std::move(assets));
    return context;
}

TEST(ContextThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
    std::string name;
    std::size_t stack_size = 0;
    bool other_thread = false;
    auto const caller = pthread_self();
    auto outcome = make_context_on_thread([&](trellis::app::AssetTable assets) {
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        other_thread = !pthread_equal(caller, pthread_self());
        return small_context(std::move(assets));
    });
    ASSERT_TRUE(std::holds_alternative<trellis::app::Context>(outcome));
    EXPECT_EQ(std::get<trellis::app::Context>(outcome).config.product_name, "T");
    EXPECT_TRUE(std::get<trellis::app::Context>(outcome).assets->files.empty());
    EXPECT_EQ(name, "ctx-generate");
    EXPECT_GE(stack_size, 8u * 1024 * 1024);
    EXPECT_TRUE(other_thread);
}

TEST(ContextThread, AThrowingConstructorIsReportedOnTheThread) {
    testing::internal::CaptureStderr();
    auto outcome = make_context_on_thread([](trellis::app::AssetTable) -> trellis::app::Context {
        throw std::runtime_error("failed to parse the frontend address: Invalid URL");
    });
    auto const report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::holds_alternative<ContextThreadFailed>(outcome));
    EXPECT_EQ(report, "thread 'ctx-generate' failed: failed to parse the frontend address: Invalid URL\n");
}

} // namespace
} // namespace jyv
