#include <framework/app/bridge_limits.h>
#include <framework/app/bridge_script.h>

namespace trellis::app {

namespace {

// Everything the script uses of the page's globals is taken while it runs, before any script of the
// page: a page that later replaces postMessage, Reflect.apply or Promise.prototype.then sees no message
// and so no key. The message is an object literal, whose own properties the channel copies without
// running page code.
//
// The arguments travel as JSON text made here, so that whatever the channel could not carry (a BigInt,
// a function, a text with a lone surrogate, an object that holds itself) is refused in the page with
// its name, and the native side reads the key before it reads anything the page chose. Functions among
// the top-level arguments become numbers that the page is called back under (__event); the script
// lets go of them when the call has no more use for them.
//
// Each call names the address of the document that makes it, read from its own location when it is
// made: the web view's address moves on to a navigation's target while the old document still runs.
//
// Frames get no script. A frame whose document has the page's origin can reach the page's window, and
// so invoke, as any script of the page can; one of another origin can reach it only once both
// documents have relaxed document.domain, which the page's document therefore refuses.
constexpr std::string_view script_before_key = R"js((function () {
    'use strict';
    var handlers = window.webkit && window.webkit.messageHandlers;
    var channel = handlers && handlers.trellis;
    if (!channel)
        return;
    var post = channel.postMessage;
    var apply = Reflect.apply;
    var then = Promise.prototype.then;
    var rejected = Promise.reject;
    var PromiseType = Promise;
    var parse = JSON.parse;
    var stringify = JSON.stringify;
    var own = Object.keys;
    var define = Object.defineProperty;
    var isArray = Array.isArray;
    var indexOf = Array.prototype.indexOf;
    var push = Array.prototype.push;
    var pop = Array.prototype.pop;
    var join = Array.prototype.join;
    var wellFormed = String.prototype.isWellFormed;
    var reportError = window.reportError;
    var location = window.location;
    var callbacks = new Map();
    var listeners = new Map();
    var get = Map.prototype.get;
    var set = Map.prototype.set;
    var remove = Map.prototype.delete;
    var nextCallback = 1;
    var domain = Object.getOwnPropertyDescriptor(Document.prototype, 'domain');
    var DOMExceptionType = DOMException;
    if (domain && domain.configurable)
        Object.defineProperty(Document.prototype, 'domain', {
            get: domain.get, enumerable: domain.enumerable, configurable: false,
            set: function () { throw new DOMExceptionType('document.domain can not be changed in this window', 'SecurityError'); }
        });
    var key = ')js";

constexpr std::string_view script_between_key_and_limit = R"js(';
    var limit = )js";

constexpr std::string_view script_between_limit_and_text = R"js(;
    var tooLarge = )js";

constexpr std::string_view script_after_text = R"js(;
    var refusal = {};
    function refuse(command, what, where) {
        return {kind: refusal, text: 'The arguments of ' + command + ' can not be sent: ' + what + ' at ' + where};
    }
    function encode(command, value, name, where, holders) {
        if (value !== null && (typeof value === 'object' || typeof value === 'bigint') &&
            typeof value.toJSON === 'function')
            value = value.toJSON(name);
        switch (typeof value) {
        case 'string':
            if (!apply(wellFormed, value, []))
                throw refuse(command, 'a text with a lone surrogate', where);
            return apply(stringify, undefined, [value]);
        case 'number':
            return apply(stringify, undefined, [value]);
        case 'boolean':
            return value ? 'true' : 'false';
        case 'undefined':
            return undefined;
        case 'bigint':
            throw refuse(command, 'a BigInt', where);
        case 'function':
            throw refuse(command, 'a function', where);
        case 'symbol':
            throw refuse(command, 'a symbol', where);
        }
        if (value === null)
            return 'null';
        if (apply(indexOf, holders, [value]) >= 0)
            throw refuse(command, 'an object that holds itself', where);
        apply(push, holders, [value]);
        var parts = [];
        var text;
        if (isArray(value)) {
            for (var i = 0; i < value.length; ++i) {
                var item = encode(command, value[i], '' + i, where + '[' + i + ']', holders);
                apply(push, parts, [item === undefined ? 'null' : item]);
            }
            text = '[' + apply(join, parts, [',']) + ']';
        } else {
            var names = own(value);
            for (var j = 0; j < names.length; ++j) {
                var inner = where + '.' + names[j];
                if (!apply(wellFormed, names[j], []))
                    throw refuse(command, 'a name with a lone surrogate', inner);
                var member = encode(command, value[names[j]], names[j], inner, holders);
                if (member !== undefined)
                    apply(push, parts, [apply(stringify, undefined, [names[j]]) + ':' + member]);
            }
            text = '{' + apply(join, parts, [',']) + '}';
        }
        apply(pop, holders, []);
        return text;
    }
    function prepare(args, numbers) {
        if (args === undefined || args === null)
            return {};
        if (typeof args !== 'object' || isArray(args))
            return args;
        var prepared = {};
        var names = own(args);
        for (var i = 0; i < names.length; ++i) {
            var value = args[names[i]];
            if (typeof value === 'function') {
                var number = nextCallback++;
                apply(set, callbacks, [number, value]);
                apply(push, numbers, [number]);
                value = number;
            }
            define(prepared, names[i], {__proto__: null, value: value, writable: true, enumerable: true, configurable: true});
        }
        return prepared;
    }
    function forget(numbers, kept) {
        for (var i = 0; i < numbers.length; ++i) {
            if (numbers[i] !== kept)
                apply(remove, callbacks, [numbers[i]]);
        }
    }
    // A listener's function stays until the listener is removed; every other function passed with a
    // call goes when the call is answered.
    function settle(command, prepared, numbers, reply) {
        var kept;
        if (reply.ok && command === 'plugin:event|listen') {
            kept = prepared.handler;
            apply(set, listeners, [reply.value, kept]);
        } else if (reply.ok && command === 'plugin:event|unlisten') {
            apply(remove, callbacks, [apply(get, listeners, [prepared.eventId])]);
            apply(remove, listeners, [prepared.eventId]);
        }
        forget(numbers, kept);
        if (reply.ok)
            return reply.value;
        throw reply.value;
    }
    function invoke(command, args) {
        var numbers = [];
        try {
            command = String(command);
            var prepared = prepare(args, numbers);
            var text = encode(command, prepared, '', 'args', []);
            if (command.length + text.length > limit)
                throw {kind: refusal, text: tooLarge};
            var message = {key: key, page: location.href, command: command, args: text};
            return apply(then, apply(post, channel, [message]), [
                function (reply) { return settle(command, prepared, numbers, parse(reply)); },
                function (error) { forget(numbers); throw String(error); }]);
        } catch (error) {
            forget(numbers);
            var refused = error !== null && typeof error === 'object' && error.kind === refusal;
            return apply(rejected, PromiseType, [refused ? error.text : String(error)]);
        }
    }
    function deliver(event, payload, targets) {
        for (var i = 0; i < targets.length; ++i) {
            var listener = apply(get, callbacks, [apply(get, listeners, [targets[i]])]);
            if (!listener)
                continue;
            try {
                listener({event: event, id: targets[i], payload: payload});
            } catch (error) {
                // One listener's failure keeps the others called, and still shows on the console.
                if (reportError)
                    apply(reportError, window, [error]);
            }
        }
    }
    Object.defineProperty(window, '__TRELLIS__', {value: Object.freeze({invoke: invoke, __event: deliver})});
})();
)js";

// JSON with every non-ASCII character escaped is a JavaScript expression as it stands.
std::string script_literal(nlohmann::json const& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string bridge_script(std::string_view key) {
    auto const limit = std::to_string(max_call_bytes);
    auto const too_large = script_literal(call_too_large());
    std::string script;
    script.append(script_before_key)
        .append(key)
        .append(script_between_key_and_limit)
        .append(limit)
        .append(script_between_limit_and_text)
        .append(too_large)
        .append(script_after_text);
    return script;
}

std::string event_script(std::string_view event, nlohmann::json const& payload,
                         std::vector<std::uint64_t> const& listener_ids) {
    std::string script = "window.__TRELLIS__ && window.__TRELLIS__.__event(";
    script.append(script_literal(std::string(event)))
        .append(", ")
        .append(script_literal(payload))
        .append(", [");
    for (std::size_t i = 0; i < listener_ids.size(); ++i)
        script.append(i == 0 ? "" : ",").append(std::to_string(listener_ids[i]));
    script.append("]);");
    return script;
}

} // namespace trellis::app
