#include <vector>

#include <generated_context.h>
#include <gtest/gtest.h>
#include <png.h>

#include <framework/acl/authority.h>
#include <framework/updater/base64.h>

namespace {

std::vector<std::uint8_t> decode_icon_file() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, JYV_ICON_FILE));
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    return pixels;
}

std::string decode_base64(std::string const& text) {
    auto const bytes = trellis::updater::decode_base64(text);
    EXPECT_TRUE(bytes.has_value()) << text << ": " << bytes.error().message;
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class GeneratedContext : public testing::Test {
protected:
    trellis::app::Context m_context = jyv::generated::inner({});
};

TEST_F(GeneratedContext, Identity) {
    auto const& config = m_context.config;
    EXPECT_EQ(config.product_name, "JYV");
    EXPECT_EQ(config.version, "0.1.3");
    EXPECT_EQ(config.identifier, "vn.velmoranth.jyv.desktop");
    EXPECT_TRUE(config.bundle.active);
    EXPECT_EQ(config.bundle.icon,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
}

TEST_F(GeneratedContext, BuildAddresses) {
    auto const& build = m_context.config.build;
    EXPECT_EQ(build.dev_url.href(), "http://localhost:17000/");
    EXPECT_EQ(build.dev_url.port(), 17000);
    EXPECT_EQ(build.frontend_url.href(), std::string("https://") + JYV_MAIN_HOST + "/");
    EXPECT_EQ(build.frontend_url.origin(), std::string("https://") + JYV_MAIN_HOST);
    EXPECT_FALSE(build.frontend_url.port().has_value());
}

TEST_F(GeneratedContext, UpdaterSettingsAreTheOnlyComponentSettings) {
    auto const& plugins = m_context.config.plugins;
    ASSERT_EQ(plugins.size(), 1u);
    auto const& updater = plugins.at("updater");
    ASSERT_EQ(updater.size(), 2u);
    EXPECT_EQ(updater.at("endpoints"),
              nlohmann::json::array({std::string("https://") + JYV_DOWNLOAD_HOST + "/desktop/latest.json"}));
    auto const pubkey = updater.at("pubkey").get<std::string>();
    ASSERT_EQ(pubkey.size(), 152u);
    auto const key_file = decode_base64(pubkey);
    ASSERT_EQ(key_file.size(), 114u);
    EXPECT_EQ(key_file.find('\n'), 56u);
    EXPECT_EQ(key_file.back(), '\n');
    EXPECT_TRUE(key_file.starts_with("untrusted comment: "));
    EXPECT_EQ(decode_base64(key_file.substr(57, 56)).substr(0, 2), "Ed");
}

TEST_F(GeneratedContext, PackageInformation) {
    auto const& package = m_context.package_info;
    EXPECT_EQ(package.name, "JYV");
    EXPECT_EQ(package.version.to_string(), "0.1.3");
    EXPECT_EQ(package.version, (trellis::semver::Version{0, 1, 3, {}, {}}));
    EXPECT_EQ(package.authors, "");
    EXPECT_EQ(package.description, "Vỏ desktop app JYV - tải web từ xa, không đóng gói web (zolv P8-9)");
    EXPECT_EQ(package.description.size(), 76u);
    EXPECT_EQ(package.package_name, "jyv-desktop");
}

TEST_F(GeneratedContext, IconsAndAssets) {
    EXPECT_FALSE(m_context.app_icon.has_value());
    auto const& icon = m_context.default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    EXPECT_TRUE(std::ranges::equal(icon.rgba, decode_icon_file()));
    ASSERT_NE(m_context.assets, nullptr);
    EXPECT_TRUE(m_context.assets->files.empty());
    EXPECT_TRUE(m_context.assets->csp_hashes.empty());
}

TEST_F(GeneratedContext, CarriesThePermissionAuthority) {
    ASSERT_NE(m_context.authority, nullptr);
    trellis::acl::CallingPage const own_page = trellis::acl::OwnPage{};
    EXPECT_TRUE(m_context.authority->resolve_access("update_ready", "main", "main", own_page).has_value());
    EXPECT_FALSE(
        m_context.authority->resolve_access("plugin:opener|open_url", "main", "main", own_page).has_value());
}

TEST_F(GeneratedContext, TakesTheAssetTableItIsGiven) {
    trellis::app::AssetTable assets;
    assets.files.emplace("index.html", std::vector<std::uint8_t>{'x'});
    auto const context = jyv::generated::inner(std::move(assets));
    EXPECT_EQ(context.assets->files.size(), 1u);
}

} // namespace
