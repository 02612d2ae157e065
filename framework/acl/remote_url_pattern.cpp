#include <framework/acl/remote_url_pattern.h>

namespace trellis::acl {

namespace {

void widen_when_unset(std::optional<std::string>& component) {
    if (!component || component->empty())
        component.emplace("*");
}

} // namespace

Result<RemoteUrlPattern> RemoteUrlPattern::compile(std::string text) {
    auto init = TRY(url::pattern::UrlPattern::parse_constructor_string(text));
    widen_when_unset(init.search);
    widen_when_unset(init.hash);
    // A bare origin written with its "/" means the whole site too, not only its root page.
    if (init.pathname == "/")
        init.pathname.reset();
    widen_when_unset(init.pathname);
    auto pattern = TRY(url::pattern::UrlPattern::create(init));
    return RemoteUrlPattern(std::make_shared<Compiled const>(Compiled{std::move(text), std::move(pattern)}));
}

} // namespace trellis::acl
