#include <gtest/gtest.h>

#include <framework/app/event_hub.h>

namespace trellis::app {
namespace {

std::vector<std::uint64_t> callbacks(std::vector<EventHub::Listener> const& listeners) {
    std::vector<std::uint64_t> found;
    for (auto const& listener : listeners)
        found.push_back(listener.callback);
    return found;
}

TEST(EventHub, FindsListenersByEventAndTargetOldestFirst) {
    EventHub hub;
    hub.listen("main", "saved", 1);
    hub.listen("side", "saved", 2);
    hub.listen("main", "closed", 3);
    hub.listen("main", "saved", 4);

    EXPECT_EQ(callbacks(hub.listeners("saved", std::nullopt)), (std::vector<std::uint64_t>{1, 2, 4}));
    EXPECT_EQ(callbacks(hub.listeners("saved", "main")), (std::vector<std::uint64_t>{1, 4}));
    EXPECT_EQ(callbacks(hub.listeners("saved", "other")), std::vector<std::uint64_t>{});
    // Names are compared byte for byte.
    EXPECT_EQ(callbacks(hub.listeners("Saved", std::nullopt)), std::vector<std::uint64_t>{});
}

TEST(EventHub, OnlyTheListeningPageRemovesItsListener) {
    EventHub hub;
    auto const id = hub.listen("main", "saved", 1);
    auto const other = hub.listen("main", "saved", 2);
    EXPECT_NE(id, other);

    hub.unlisten("side", "saved", id);
    hub.unlisten("main", "closed", id);
    EXPECT_EQ(callbacks(hub.listeners("saved", std::nullopt)), (std::vector<std::uint64_t>{1, 2}));

    hub.unlisten("main", "saved", id);
    EXPECT_EQ(callbacks(hub.listeners("saved", std::nullopt)), std::vector<std::uint64_t>{2});
}

TEST(EventHub, ANewDocumentStartsWithoutTheOldOnesListeners) {
    EventHub hub;
    hub.listen("main", "saved", 1);
    hub.listen("side", "saved", 2);
    hub.forget_page("main");
    EXPECT_EQ(callbacks(hub.listeners("saved", std::nullopt)), std::vector<std::uint64_t>{2});
    // Numbers are not handed out again, so a stale unlisten can't remove a newer listener.
    auto const id = hub.listen("main", "saved", 3);
    EXPECT_GT(id, 2u);
}

} // namespace
} // namespace trellis::app
