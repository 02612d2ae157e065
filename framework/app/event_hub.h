#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellis::app {

// The pages' event listeners. A listener lives until its page removes it or until its web view shows
// another document (or none). The page keeps the listener's function under the listener's number, so
// the hub knows only numbers. Main thread only.
class EventHub {
public:
    std::uint64_t listen(std::string webview_label, std::string event);
    // Only the web view that added a listener can remove it; anything else is ignored.
    void unlisten(std::string_view webview_label, std::string_view event, std::uint64_t id);
    // The numbers of the listeners of `event`, oldest first, by the label of their web view; with
    // `target`, only those of the web view of that label.
    std::map<std::string, std::vector<std::uint64_t>, std::less<>>
    listeners(std::string_view event, std::optional<std::string_view> target) const;
    // The web view now shows another document, or none.
    void forget_page(std::string_view webview_label);
    std::size_t size() const { return m_listeners.size(); }

private:
    struct Listener {
        std::uint64_t id = 0;      // the page removes the listener by this number
        std::string webview_label; // the web view whose page listens
        std::string event;         // the event's name
    };

    std::vector<Listener> m_listeners;
    std::uint64_t m_next_id = 1;
};

} // namespace trellis::app
