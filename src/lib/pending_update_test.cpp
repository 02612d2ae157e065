#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include <src/lib/pending_update.h>

namespace jyv {
namespace {

DownloadedRelease release(std::string const& version, std::vector<std::uint8_t> archive) {
    trellis::updater::Release record{
        .version = version,
        .current_version = "0.1.3",
        .notes = std::nullopt,
        .pub_date = std::nullopt,
        .target = "darwin-x86_64-app",
        .download_url =
            trellis::url::Url::parse("https://download.example/" + version + ".tar.gz").release_value(),
        .signature = "c2lnbmF0dXJl",
        .raw_json = nlohmann::json::object(),
        .pubkey = "a2V5",
        .bundle_path = "/opt/JYV.app",
    };
    return {std::move(record), std::move(archive)};
}

TEST(PendingUpdate, StartsEmpty) {
    PendingUpdate pending;
    EXPECT_EQ(pending.version(), std::nullopt);
    EXPECT_FALSE(pending.with_lock([](auto const& held) { return held.has_value(); }));
}

TEST(PendingUpdate, StoreReplacesTheWholePair) {
    PendingUpdate pending;
    pending.store(release("0.2.0", {1, 2, 3}));
    pending.store(release("0.3.0-beta.1+build.5", {9}));

    EXPECT_EQ(pending.version(), "0.3.0-beta.1+build.5");
    pending.with_lock([](std::optional<DownloadedRelease> const& held) {
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->archive, (std::vector<std::uint8_t>{9}));
        EXPECT_EQ(held->release.download_url.href(), "https://download.example/0.3.0-beta.1+build.5.tar.gz");
    });
}

TEST(PendingUpdate, VersionIsACopyAndLeavesThePairInPlace) {
    PendingUpdate pending;
    pending.store(release("0.2.0", {1}));
    auto const version = pending.version();
    pending.with_lock([](auto& held) { held.reset(); });

    EXPECT_EQ(version, "0.2.0");
    EXPECT_EQ(pending.version(), std::nullopt);
}

TEST(PendingUpdate, WithLockGivesTheWorksResultAndKeepsItsChanges) {
    PendingUpdate pending;
    pending.store(release("0.2.0", {1, 2}));
    auto const taken = pending.with_lock(
        [](std::optional<DownloadedRelease>& held) { return std::exchange(held, std::nullopt); });

    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->release.version, "0.2.0");
    EXPECT_EQ(taken->archive, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(pending.version(), std::nullopt);
}

// While one holder works, a store from another thread waits, and lands once the holder is done. The
// wait inside the holder only gives a missing lock the chance to show; it can't fail a working one.
TEST(PendingUpdate, AStoreWaitsForTheHolder) {
    PendingUpdate pending;
    pending.store(release("0.2.0", {1}));
    std::atomic<bool> stored = false;
    std::thread storer;
    pending.with_lock([&](std::optional<DownloadedRelease> const& held) {
        storer = std::thread([&] {
            pending.store(release("0.3.0", {2}));
            stored = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(stored);
        EXPECT_EQ(held->release.version, "0.2.0");
    });
    storer.join();
    EXPECT_TRUE(stored);
    EXPECT_EQ(pending.version(), "0.3.0");
}

} // namespace
} // namespace jyv
