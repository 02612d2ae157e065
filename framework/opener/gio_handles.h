#pragma once

#include <memory>
#include <string>

#include <gio/gio.h>

// Owners for the GLib values that the opener holds only for the length of one call.
namespace trellis::opener::detail {

struct GFreeDeleter {
    void operator()(void* pointer) const { g_free(pointer); }
};
struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// The message of a GError that a failed call left behind, owning and freeing it.
inline std::string take_message(GError* error) {
    GErrorPtr owned(error);
    return owned ? owned->message : "unknown error";
}

} // namespace trellis::opener::detail
