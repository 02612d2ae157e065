#include <framework/updater/manifest.h>
#include <framework/updater/rfc3339.h>
#include <framework/updater/version_text.h>

namespace trellis::updater {

namespace {

bool is_present(nlohmann::json const& object, std::string_view key) {
    auto const member = object.find(key);
    return member != object.end() && !member->is_null();
}

// A member that may be absent (or null) but is text when present.
Result<std::optional<std::string>> optional_text(nlohmann::json const& object, std::string_view key,
                                                 std::string_view where) {
    if (!is_present(object, key))
        return std::optional<std::string>();
    auto const& member = object.at(key);
    if (!member.is_string())
        return make_error("the `" + std::string(key) + "` field of " + std::string(where) +
                          " must be a string");
    return std::optional<std::string>(member.get<std::string>());
}

Result<std::string> required_text(nlohmann::json const& object, std::string_view key,
                                  std::string_view where) {
    auto text = TRY(optional_text(object, key, where));
    if (!text)
        return make_error("the `" + std::string(key) + "` field was not set on " + std::string(where));
    return std::move(*text);
}

Result<ArchiveLocation> parse_archive(nlohmann::json const& object, std::string_view where) {
    auto const url_text = TRY(required_text(object, "url", where));
    auto const signature = TRY(required_text(object, "signature", where));
    auto url = url::Url::parse(url_text);
    if (!url)
        return make_error("the `url` field of " + std::string(where) +
                          " is not a valid address: " + url.error().message);
    return ArchiveLocation{url.release_value(), signature};
}

Result<std::map<std::string, ArchiveLocation>> parse_platforms(nlohmann::json const& platforms) {
    if (!platforms.is_object())
        return make_error("the `platforms` field of the updater response must be an object");
    std::map<std::string, ArchiveLocation> archives;
    for (auto const& [key, value] : platforms.items()) {
        auto const where = "the updater response platform `" + key + "`";
        if (!value.is_object())
            return make_error(where + " must be an object");
        archives.emplace(key, TRY(parse_archive(value, where)));
    }
    return archives;
}

std::string quoted_list(std::span<std::string const> keys) {
    std::string text = "[";
    for (auto const& key : keys) {
        if (text.size() > 1)
            text += ", ";
        text += '"' + key + '"';
    }
    return text + "]";
}

} // namespace

Result<Manifest> Manifest::parse(nlohmann::json const& json) {
    constexpr std::string_view response = "the updater response";
    if (!json.is_object())
        return make_error("the updater response must be a JSON object");

    auto const version_key = !is_present(json, "version") && is_present(json, "name") ? "name" : "version";
    auto const version_text = TRY(required_text(json, version_key, response));
    auto version = semver::Version::parse(without_leading_v(version_text));
    if (!version)
        return make_error(
            "the `" + std::string(version_key) +
            "` field of the updater response is not a semantic version: " + version.error().message);

    Manifest manifest{version.release_value(), {}, {}, {}, {}};
    manifest.notes = TRY(optional_text(json, "notes", response));
    manifest.pub_date = TRY(optional_text(json, "pub_date", response));
    if (manifest.pub_date && !is_rfc3339_date_time(*manifest.pub_date))
        return make_error("the `pub_date` field of the updater response is not an RFC 3339 date and time: `" +
                          *manifest.pub_date + "`");
    if (is_present(json, "platforms"))
        manifest.platforms = TRY(parse_platforms(json.at("platforms")));
    else
        manifest.top_level = TRY(parse_archive(json, response));
    return manifest;
}

Result<ArchiveChoice> Manifest::choose_archive(std::span<std::string const> keys) const {
    if (!platforms)
        return ArchiveChoice{std::nullopt, *top_level};
    for (auto const& key : keys) {
        if (auto const found = platforms->find(key); found != platforms->end())
            return ArchiveChoice{key, found->second};
    }
    return make_error("None of the fallback platforms `" + quoted_list(keys) +
                      "` were found in the response `platforms` object");
}

} // namespace trellis::updater
