#include <framework/app/app.h>
#include <framework/app/standard_streams.h>

namespace trellis::app {

Builder::Builder() {
    open_closed_standard_streams();
}

Builder& Builder::component(Component component) {
    m_components.push_back(std::move(component));
    return *this;
}

Builder& Builder::manage_erased(std::type_index type, std::shared_ptr<void> value) {
    if (auto inserted = m_state.insert(type, std::move(value)); !inserted && !m_error)
        m_error = inserted.release_error();
    return *this;
}

Builder& Builder::on_page_command(PageCommandHandler handler) {
    m_page_command_handler = std::move(handler);
    return *this;
}

Builder& Builder::setup(SetupHandler handler) {
    m_setup = std::move(handler);
    return *this;
}

} // namespace trellis::app
