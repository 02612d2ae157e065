#include <deque>
#include <string>
#include <thread>

#include <framework/app/bridge_key.h>
#include <framework/app/bridge_limits.h>
#include <framework/app/bridge_script.h>
#include <framework/app/modules/modules.h>
#include <framework/gtk/app_core.h>
#include <framework/gtk/bridge_gtk.h>

namespace trellis::app::detail {

namespace {

struct ReplyUnref {
    void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

using ReplyRef = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// One web view's end of the channel.
struct PageChannel {
    std::weak_ptr<AppCore> core;
    std::string label;                // of the window and of its web view, which share it
    WebKitWebView* webview = nullptr; // owns the channel's signal connections, so it outlives them
    // The latest messages dropped for a wrong key, oldest first: WebKit settles a message as soon as its
    // reply object goes away, so these are held to leave their sender without an answer, until their
    // page is gone or a flood pushes them out (max_held_dropped_messages).
    std::deque<ReplyRef> dropped;
};

// Where an answer goes. WebKit wants its replies on the main thread, and a reply let go unanswered is
// answered by WebKit itself, so the last reference is also let go there.
struct ReplyTarget {
    ReplyTarget(WebKitScriptMessageReply* reply, JSCContext* context, std::thread::id main_thread)
        : reply(webkit_script_message_reply_ref(reply)), context(JSC_CONTEXT(g_object_ref(context))),
          main_thread(main_thread) {}

    ~ReplyTarget() {
        auto release = [reply = reply, context = context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (std::this_thread::get_id() == main_thread)
            release();
        else
            post_to_main_thread(release);
    }

    ReplyTarget(ReplyTarget const&) = delete;
    ReplyTarget& operator=(ReplyTarget const&) = delete;

    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::thread::id main_thread;
};

// The page script turns {"ok": ..., "value": ...} into a resolved or rejected promise; a reply of
// WebKit's own error kind would reach the page as an Error object, not the text.
Resolver::Respond respond_to(std::shared_ptr<ReplyTarget> target) {
    return [target = std::move(target)](bool ok, nlohmann::json value) {
        auto text = nlohmann::json{{"ok", ok}, {"value", std::move(value)}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
        auto send = [target, text = std::move(text)] {
            auto* answer = jsc_value_new_string(target->context, text.c_str());
            webkit_script_message_reply_return_value(target->reply, answer);
            g_object_unref(answer);
        };
        if (std::this_thread::get_id() == target->main_thread)
            send();
        else
            post_to_main_thread(std::move(send));
    };
}

// A text member of a posted message, or nothing; only the message's own data is read, as the channel
// copied it out of the page.
std::string text_member(JSCValue* message, char const* name) {
    if (!jsc_value_is_object(message))
        return {};
    auto* member = jsc_value_object_get_property(message, name);
    std::string text;
    if (jsc_value_is_string(member)) {
        auto* bytes = jsc_value_to_string_as_bytes(member);
        gsize size = 0;
        auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &size));
        text.assign(data != nullptr ? data : "", size);
        g_bytes_unref(bytes);
    }
    g_object_unref(member);
    return text;
}

PageChannel& channel_of(gpointer data) {
    return **static_cast<std::shared_ptr<PageChannel>*>(data);
}

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer data) {
    auto& channel = channel_of(data);
    auto core = channel.core.lock();
    if (!core || !core->bridge)
        return TRUE;
    auto& bridge = core->bridge->bridge;
    // The key first: nothing else of a message without it is read.
    auto const key = text_member(value, "key");
    std::string page;
    std::string command;
    std::string args;
    if (bridge.is_key(key)) {
        page = text_member(value, "page");
        command = text_member(value, "command");
        args = text_member(value, "args");
    }
    CallSite site{channel.label, channel.label};
    auto target = std::make_shared<ReplyTarget>(reply, jsc_value_get_context(value), core->main_thread);
    auto const delivery =
        bridge.receive({key, page, command, args}, site, AppHandle(core), respond_to(std::move(target)));
    if (delivery == Delivery::Dropped) {
        channel.dropped.emplace_back(webkit_script_message_reply_ref(reply));
        if (channel.dropped.size() > max_held_dropped_messages)
            channel.dropped.pop_front();
    }
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    // A new document: the old one's dropped calls can be let go, and its listeners are gone with it.
    auto& channel = channel_of(data);
    channel.dropped.clear();
    if (auto core = channel.core.lock(); core && core->bridge)
        core->bridge->events->forget_page(channel.label);
}

void delete_channel(gpointer data, GClosure*) {
    delete static_cast<std::shared_ptr<PageChannel>*>(data);
}

} // namespace

Result<std::shared_ptr<BridgeHost>> make_bridge_host(AppCore const& core) {
    auto key = TRY(make_bridge_key());
    auto events = std::make_shared<EventHub>();
    auto modules = modules::core_modules(events);
    return std::make_shared<BridgeHost>(BridgeHost{
        events, PageBridge(std::move(key), core.context.authority, core.context.config.build.frontend_url,
                           std::move(modules), core.page_command_handler)});
}

void attach_bridge(AppCore& core, Window& window) {
    auto* content = webkit_web_view_get_user_content_manager(window.webview);
    auto const source = bridge_script(core.bridge->bridge.key());
    auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    auto channel = std::make_shared<PageChannel>(
        PageChannel{core.weak_from_this(), window.settings.label, window.webview, {}});
    auto const signal = std::string("script-message-with-reply-received::") + bridge_channel;
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_page_message),
                          new std::shared_ptr<PageChannel>(channel), delete_channel, GConnectFlags{});
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_channel, nullptr);
    g_signal_connect_data(window.webview, "load-changed", G_CALLBACK(on_load_changed),
                          new std::shared_ptr<PageChannel>(channel), delete_channel, GConnectFlags{});
}

} // namespace trellis::app::detail
