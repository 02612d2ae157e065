#include <algorithm>

#include <gtest/gtest.h>

#include <framework/app/event_hub.h>

namespace trellis::app {
namespace {

using Found = std::map<std::string, std::vector<std::uint64_t>, std::less<>>;

TEST(EventHub, FindsListenersByEventAndTargetOldestFirstByWebview) {
    EventHub hub;
    auto const first = hub.listen("main", "saved");
    auto const side = hub.listen("side", "saved");
    hub.listen("main", "closed");
    auto const second = hub.listen("main", "saved");

    EXPECT_EQ(hub.listeners("saved", std::nullopt), (Found{{"main", {first, second}}, {"side", {side}}}));
    EXPECT_EQ(hub.listeners("saved", "main"), (Found{{"main", {first, second}}}));
    EXPECT_EQ(hub.listeners("saved", "other"), Found{});
    // Names are compared byte for byte.
    EXPECT_EQ(hub.listeners("Saved", std::nullopt), Found{});
}

TEST(EventHub, OnlyTheListeningPageRemovesItsListener) {
    EventHub hub;
    auto const id = hub.listen("main", "saved");
    auto const other = hub.listen("main", "saved");
    EXPECT_NE(id, other);

    hub.unlisten("side", "saved", id);
    hub.unlisten("main", "closed", id);
    EXPECT_EQ(hub.listeners("saved", std::nullopt), (Found{{"main", {id, other}}}));

    hub.unlisten("main", "saved", id);
    EXPECT_EQ(hub.listeners("saved", std::nullopt), (Found{{"main", {other}}}));
}

TEST(EventHub, ListeningAndUnlisteningKeepsNothing) {
    EventHub hub;
    for (int i = 0; i < 100'000; ++i)
        hub.unlisten("main", "saved", hub.listen("main", "saved"));
    EXPECT_EQ(hub.size(), 0u);
}

TEST(EventHub, ANewDocumentStartsWithoutTheOldOnesListeners) {
    EventHub hub;
    auto const gone = hub.listen("main", "saved");
    auto const side = hub.listen("side", "saved");
    hub.forget_page("main");
    EXPECT_EQ(hub.listeners("saved", std::nullopt), (Found{{"side", {side}}}));
    // Numbers are not handed out again, so a stale unlisten can't remove a newer listener.
    EXPECT_GT(hub.listen("main", "saved"), std::max(gone, side));
}

} // namespace
} // namespace trellis::app
