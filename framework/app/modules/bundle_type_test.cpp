#include <gtest/gtest.h>

#include <framework/app/modules/bundle_type.h>

namespace trellis::app::modules {
namespace {

TEST(BundleType, IsAppOnlyInsideABundlesExecutableFolder) {
    EXPECT_EQ(bundle_type("/opt/JYV.app/Contents/MacOS/jyv-desktop"), "app");
    EXPECT_EQ(bundle_type("/home/ana/Applications/Other Name.app/Contents/MacOS/x"), "app");
    for (char const* outside : {"/work/build/src/jyv-desktop", "/opt/JYV.app/Contents/jyv-desktop",
                                "/opt/JYV/Contents/MacOS/jyv-desktop", "/opt/JYV.app/Other/MacOS/jyv-desktop",
                                "/opt/.app/Contents/MacOS/jyv-desktop", "jyv-desktop"})
        EXPECT_EQ(bundle_type(outside), std::nullopt) << outside;
}

} // namespace
} // namespace trellis::app::modules
