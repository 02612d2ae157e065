#pragma once

#include <map>
#include <memory>
#include <typeindex>

#include <framework/core/result.h>

namespace trellis::app {

// Values the application hands to the framework, one per type, found again by their type. Filled
// before the application is built and never changed afterwards, so readers on any thread need no lock.
class ManagedState {
public:
    // A type registered twice is refused: its users would not know which value they get.
    Result<void> insert(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> find(std::type_index type) const;

private:
    std::map<std::type_index, std::shared_ptr<void>> m_values;
};

} // namespace trellis::app
