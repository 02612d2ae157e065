#include <framework/opener/component.h>

namespace trellis::opener {

app::Component component() {
    return {"opener", [](app::AppHandle&, nlohmann::json const&) -> Result<void> { return {}; }};
}

} // namespace trellis::opener
