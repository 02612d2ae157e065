#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellis::app {

// The pages' event listeners. A listener lives as long as the document that added it: when its web
// view shows a new document, the old document's listeners go. Main thread only.
class EventHub {
public:
    struct Listener {
        std::uint64_t id = 0;       // the page removes the listener by this number
        std::string webview_label;  // the web view whose page listens
        std::string event;          // the event's name
        std::uint64_t callback = 0; // the page's number for its function

        bool operator==(Listener const&) const = default;
    };

    std::uint64_t listen(std::string webview_label, std::string event, std::uint64_t callback);
    // Only the web view that added a listener can remove it; anything else is ignored.
    void unlisten(std::string_view webview_label, std::string_view event, std::uint64_t id);
    // The listeners of `event`, oldest first; with `target`, only those of the web view of that label.
    std::vector<Listener> listeners(std::string_view event, std::optional<std::string_view> target) const;
    // The web view now shows another document (or none).
    void forget_page(std::string_view webview_label);

private:
    std::vector<Listener> m_listeners;
    std::uint64_t m_next_id = 1;
};

} // namespace trellis::app
