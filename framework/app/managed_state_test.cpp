#include <string>

#include <gtest/gtest.h>

#include <framework/app/managed_state.h>

namespace trellis::app {
namespace {

TEST(ManagedState, FindsEachTypeItsOwnValue) {
    ManagedState state;
    auto number = std::make_shared<int>(7);
    auto text = std::make_shared<std::string>("seven");
    ASSERT_TRUE(state.insert(typeid(int), number).has_value());
    ASSERT_TRUE(state.insert(typeid(std::string), text).has_value());
    EXPECT_EQ(state.find(typeid(int)), number);
    EXPECT_EQ(state.find(typeid(std::string)), text);
    EXPECT_EQ(state.find(typeid(double)), nullptr);
}

TEST(ManagedState, RefusesASecondValueOfOneType) {
    ManagedState state;
    auto first = std::make_shared<int>(1);
    ASSERT_TRUE(state.insert(typeid(int), first).has_value());
    auto second = state.insert(typeid(int), std::make_shared<int>(2));
    ASSERT_FALSE(second.has_value());
    EXPECT_NE(second.error().message.find("already managed"), std::string::npos);
    EXPECT_EQ(state.find(typeid(int)), first);
}

} // namespace
} // namespace trellis::app
