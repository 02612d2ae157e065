#include <gtest/gtest.h>

#include <framework/app/label.h>

namespace trellis::app {
namespace {

TEST(Label, Valid) {
    for (auto const* label : {"main", "Main-2", "a/b:c_d", "0", "---"})
        EXPECT_TRUE(is_valid_label(label)) << label;
}

TEST(Label, Invalid) {
    for (auto const* label : {"", "main window", "main.1", "nhãn", "a\nb", "a*", "a\\b"})
        EXPECT_FALSE(is_valid_label(label)) << label;
}

} // namespace
} // namespace trellis::app
