// Page addresses: every address the shell is given (navigations, downloads, the resume file, the
// manifest) goes through the URL parser. Input: the address, then optionally NUL and a base address.

#include <fuzz/support/check.h>
#include <fuzz/support/input.h>

#include <framework/url/url.h>

using trellis::url::Url;

namespace {

// A serialised address is parsed again wherever it is passed on, so it must stand for itself.
void check_reparses(Url const& url, Url const* base) {
    auto const again = Url::parse(url.href());
    jyv::fuzz::check(again.has_value() && again->href() == url.href(), "an address parses again to itself",
                     url.href());
    jyv::fuzz::check(again->record() == url.record(), "an address parses again to the same parts",
                     url.href());
    if (!base)
        return;
    // Being absolute, it ignores the base.
    auto const against_base = Url::parse(url.href(), base);
    jyv::fuzz::check(against_base.has_value() && against_base->href() == url.href(),
                     "an address parses again to itself against the base", url.href());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const fields = jyv::fuzz::split_fields(jyv::fuzz::as_text(data, size));
    auto const alone = Url::parse(fields[0]);
    if (alone)
        check_reparses(*alone, nullptr);
    if (fields.size() < 2)
        return 0;
    auto const base = Url::parse(fields[1]);
    if (!base)
        return 0;
    auto const relative = Url::parse(fields[0], &*base);
    if (relative)
        check_reparses(*relative, &*base);
    return 0;
}
