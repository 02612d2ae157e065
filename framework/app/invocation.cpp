#include <framework/app/invocation.h>

namespace trellis::app {

void Resolver::answer(bool ok, nlohmann::json value) const {
    auto respond = std::exchange(*m_respond, nullptr);
    if (respond)
        respond(ok, std::move(value));
}

} // namespace trellis::app
