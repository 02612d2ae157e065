#include <algorithm>

#include <framework/app/event_hub.h>

namespace trellis::app {

std::uint64_t EventHub::listen(std::string webview_label, std::string event) {
    auto const id = m_next_id++;
    m_listeners.push_back({id, std::move(webview_label), std::move(event)});
    return id;
}

void EventHub::unlisten(std::string_view webview_label, std::string_view event, std::uint64_t id) {
    std::erase_if(m_listeners, [&](Listener const& listener) {
        return listener.id == id && listener.event == event && listener.webview_label == webview_label;
    });
}

std::map<std::string, std::vector<std::uint64_t>, std::less<>>
EventHub::listeners(std::string_view event, std::optional<std::string_view> target) const {
    std::map<std::string, std::vector<std::uint64_t>, std::less<>> found;
    for (auto const& listener : m_listeners) {
        if (listener.event == event && (!target || listener.webview_label == *target))
            found[listener.webview_label].push_back(listener.id);
    }
    return found;
}

void EventHub::forget_page(std::string_view webview_label) {
    std::erase_if(m_listeners,
                  [&](Listener const& listener) { return listener.webview_label == webview_label; });
}

} // namespace trellis::app
