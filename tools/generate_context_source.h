#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tools/generator_support/data_files.h>

#include <framework/core/result.h>

namespace generate_context {

// What the package manifest says about the program.
struct PackageText {
    std::string authors;
    std::string description;
    std::string package_name;
};

struct GeneratedSource {
    std::string header;
    std::string source;
};

// Replaces every "${name}" in the configuration's texts with its value; an unknown name is an error.
trellis::Result<nlohmann::json> substitute(nlohmann::json const& value,
                                           generator_support::Placeholders const& placeholders);

// The C++ of the compiled-in context: `jyv::generated::inner(AssetTable)` builds it on its caller's
// thread and throws std::runtime_error with the parser's message when a value doesn't parse.
GeneratedSource generate(nlohmann::json const& config, PackageText const& package,
                         std::vector<std::uint8_t> const& icon_rgba);

} // namespace generate_context
