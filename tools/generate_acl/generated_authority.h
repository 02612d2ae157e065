#pragma once

#include <framework/acl/authority.h>
#include <framework/core/result.h>

namespace trellis::acl {

// The permission authority of this application, built from the tables that generate_acl resolved from the
// manifests and capabilities at build time. Compiles the remote URL patterns as it runs; a pattern that
// does not parse fails with the parser's message, and the caller stops the start-up.
Result<Authority> make_generated_authority();

} // namespace trellis::acl
