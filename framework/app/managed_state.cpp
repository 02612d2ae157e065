#include <framework/app/managed_state.h>

namespace trellis::app {

Result<void> ManagedState::insert(std::type_index type, std::shared_ptr<void> value) {
    if (!m_values.emplace(type, std::move(value)).second)
        return Error{std::string("state of type ") + type.name() + " is already managed"};
    return {};
}

std::shared_ptr<void> ManagedState::find(std::type_index type) const {
    auto const found = m_values.find(type);
    return found == m_values.end() ? nullptr : found->second;
}

} // namespace trellis::app
