#include <framework/app/bridge_script.h>

namespace trellis::app {

namespace {

// Everything the script uses of the page's globals is taken while it runs, before any script of the
// page: a page that later replaces postMessage, Reflect.apply or Promise.prototype.then sees no message
// and so no key. The message is an object literal, whose own properties the channel copies without
// running page code. Functions among the top-level arguments become numbers that the page gets called
// back under (__callback), since the channel carries data only.
constexpr std::string_view script_before_key = R"js((function () {
    'use strict';
    var handlers = window.webkit && window.webkit.messageHandlers;
    var channel = handlers && handlers.trellis;
    if (!channel)
        return;
    var post = channel.postMessage;
    var apply = Reflect.apply;
    var then = Promise.prototype.then;
    var parse = JSON.parse;
    var own = Object.keys;
    var callbacks = new Map();
    var get = Map.prototype.get;
    var set = Map.prototype.set;
    var nextCallback = 1;
    var key = ')js";

constexpr std::string_view script_after_key = R"js(';
    function prepare(args) {
        if (args === undefined || args === null)
            return {};
        if (typeof args !== 'object' || Array.isArray(args))
            return args;
        var prepared = {};
        var names = own(args);
        for (var i = 0; i < names.length; ++i) {
            var value = args[names[i]];
            if (typeof value === 'function') {
                var number = nextCallback++;
                apply(set, callbacks, [number, value]);
                value = number;
            }
            prepared[names[i]] = value;
        }
        return prepared;
    }
    function answer(text) {
        var reply = parse(text);
        if (reply.ok)
            return reply.value;
        throw reply.value;
    }
    function invoke(command, args) {
        try {
            var message = {key: key, command: String(command), args: prepare(args)};
            return apply(then, apply(post, channel, [message]), [answer]);
        } catch (error) {
            return Promise.reject(String(error));
        }
    }
    function callback(number, argument) {
        var listener = apply(get, callbacks, [number]);
        if (listener)
            listener(argument);
    }
    Object.defineProperty(window, '__TRELLIS__', {value: Object.freeze({invoke: invoke, __callback: callback})});
})();
)js";

} // namespace

std::string bridge_script(std::string_view key) {
    std::string script;
    script.reserve(script_before_key.size() + key.size() + script_after_key.size());
    script.append(script_before_key).append(key).append(script_after_key);
    return script;
}

std::string callback_script(std::uint64_t callback, nlohmann::json const& argument) {
    // JSON with every non-ASCII character escaped is a JavaScript expression as it stands.
    return "window.__TRELLIS__ && window.__TRELLIS__.__callback(" + std::to_string(callback) + ", " +
           argument.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

} // namespace trellis::app
