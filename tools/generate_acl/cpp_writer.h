#pragma once

#include <string>

#include <tools/generate_acl/capability_resolver.h>

#include <framework/acl/manifest.h>

namespace generate_acl {

// A C++ expression that builds `value` as an nlohmann::json.
std::string json_expression(nlohmann::json const& value);

// The source of make_generated_authority(): the catalogue and the resolved tables as construction code,
// each remote URL pattern compiled once and shared by its entries.
std::string write_authority_source(trellis::acl::Catalogue const& catalogue, ResolvedTables const& tables);

} // namespace generate_acl
