#include <framework/updater/settings.h>

namespace trellis::updater {

Result<Settings> Settings::parse(nlohmann::json const& value) {
    if (!value.is_object())
        return make_error("The updater settings must be a JSON object");

    Settings settings;
    if (auto const endpoints = value.find("endpoints"); endpoints != value.end() && !endpoints->is_null()) {
        if (!endpoints->is_array())
            return make_error("The updater setting `endpoints` must be an array of strings");
        for (auto const& endpoint : *endpoints) {
            if (!endpoint.is_string())
                return make_error("The updater setting `endpoints` must be an array of strings");
            auto const& text = endpoint.get_ref<std::string const&>();
            auto url = url::Url::parse(text);
            if (!url)
                return make_error("The configured updater endpoint `" + text +
                                  "` is not a valid address: " + url.error().message);
            if (url->scheme() != "https")
                return make_error("The configured updater endpoint must use a secure protocol like `https`.");
            settings.endpoints.push_back(url.release_value());
        }
    }

    auto const pubkey = value.find("pubkey");
    if (pubkey == value.end() || !pubkey->is_string())
        return make_error("The updater setting `pubkey` must be a string");
    settings.pubkey = pubkey->get<std::string>();
    return settings;
}

} // namespace trellis::updater
