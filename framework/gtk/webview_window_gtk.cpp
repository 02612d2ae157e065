#include <framework/gtk/app_core.h>
#include <framework/gtk/bridge_gtk.h>
#include <framework/gtk/menu_actions.h>
#include <framework/gtk/menu_bar.h>
#include <framework/gtk/web_address.h>

namespace trellis::app::detail {

static std::optional<url::Url> navigation_url(WebKitNavigationAction* action) {
    return request_url(webkit_navigation_action_get_request(action));
}

static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto const& window = *static_cast<Window*>(data);
    // Requests for a new window go on to "create", where the new-window handler decides; responses
    // follow WebKit's own rules (shown, or saved as a download), so downloads are never asked here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !window.settings.on_navigation)
        return FALSE;
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto const url = navigation_url(action);
    if (!url || window.settings.on_navigation(*url))
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto const& window = *static_cast<Window*>(data);
    // Every way a page asks for a window ends here: scripts directly, links and forms aimed at a new
    // window after their new-window policy decision, which WebKit's default lets through.
    if (auto const url = navigation_url(action); url && window.settings.on_new_window)
        window.settings.on_new_window(*url, NewWindowFeatures{});
    return nullptr;
}

static void on_title_changed(WebKitWebView* webview, GParamSpec*, gpointer data) {
    auto const& window = *static_cast<Window*>(data);
    if (!window.settings.on_document_title_changed)
        return;
    char const* title = webkit_web_view_get_title(webview);
    window.settings.on_document_title_changed(
        WindowRef(window.core->shared_from_this(), window.settings.label), title != nullptr ? title : "");
}

static void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    auto& core = *window->core;
    g_signal_handlers_disconnect_by_data(window->webview, window);
    if (core.bridge)
        core.bridge->events->forget_page(window->settings.label);
    auto const found = core.windows.find(window->settings.label);
    auto owned = std::move(found->second);
    core.windows.erase(found);
    if (core.windows.empty())
        core.request_exit(0);
}

static WebKitWebView* create_webview(AppCore const& core, WebviewWindowSettings const& settings) {
    auto* content = webkit_user_content_manager_new();
    for (auto const& source : settings.initialization_scripts) {
        auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    auto* web_settings = webkit_settings_new();
    // Scripts may ask for windows without a click, so that every such request reaches the new-window
    // handler instead of being dropped by WebKit's pop-up blocker.
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, TRUE);
    auto* webview =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core.web_context,
                                     "user-content-manager", content, "settings", web_settings, nullptr));
    g_object_unref(content);
    g_object_unref(web_settings);
    return webview;
}

static void set_icon(GtkWindow* window, Icon const& icon) {
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 || icon.rgba.empty())
        return;
    // The pixels are constant data of the program, so the picture refers to them without a copy.
    auto* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                            static_cast<int>(icon.width), static_cast<int>(icon.height),
                                            static_cast<int>(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
}

static int points(double value) {
    return static_cast<int>(value + 0.5);
}

Result<WindowRef> create_webview_window(std::shared_ptr<AppCore> const& core,
                                        WebviewWindowSettings settings) {
    if (!core->on_main_thread())
        return Error{"windows can only be created on the main thread"};
    if (core->find_window(settings.label) != nullptr)
        return Error{"a window with label `" + settings.label + "` already exists"};

    auto owned = std::unique_ptr<Window>(new Window{core.get(), std::move(settings), nullptr, nullptr});
    auto* window = owned.get();
    window->webview = create_webview(*core, window->settings);
    attach_bridge(*core, *window);
    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* toplevel = GTK_WINDOW(window->window);
    gtk_window_set_title(toplevel, window->settings.title.c_str());
    set_icon(toplevel, core->context.default_window_icon);

    g_signal_connect(window->webview, "decide-policy", G_CALLBACK(on_decide_policy), window);
    g_signal_connect(window->webview, "create", G_CALLBACK(on_create), window);
    g_signal_connect(window->webview, "notify::title", G_CALLBACK(on_title_changed), window);
    g_signal_connect(window->window, "destroy", G_CALLBACK(on_destroy), window);
    auto label = window->settings.label;
    core->windows.emplace(label, std::move(owned));

    // Loading starts before the window is put together, so that WebKit starts its web and network
    // processes while this thread builds the menu bar, whose first text brings up the fonts. The window
    // is known by its label and its handlers are connected before the first navigation is decided.
    webkit_web_view_load_uri(window->webview, window->settings.url.href().c_str());

    auto* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(toplevel, accelerators);
    auto* menu_bar = build_menu_bar(
        core->menu,
        [weak = std::weak_ptr<AppCore>(core), label](MenuAction action) {
            auto core = weak.lock();
            if (auto* window = core ? core->find_window(label) : nullptr)
                perform_menu_action(*core, *window, action);
        },
        accelerators);
    g_object_unref(accelerators);

    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(window->webview), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(toplevel), box);

    // The sizes are the web view's: the window adds the menu bar's height, known once the bar is
    // shown. The minimum is the web view's size request, from which GTK derives the window's minimum
    // size hint.
    if (auto const& min = window->settings.min_inner_size)
        gtk_widget_set_size_request(GTK_WIDGET(window->webview), points(min->width), points(min->height));
    gtk_widget_show_all(box);
    int menu_height = 0;
    gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_height);
    gtk_window_set_default_size(toplevel, points(window->settings.inner_size.width),
                                points(window->settings.inner_size.height) + menu_height);
    gtk_widget_show(window->window);
    return WindowRef(core, std::move(label));
}

} // namespace trellis::app::detail
