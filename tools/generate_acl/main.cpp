// Build-time generator: permission manifests and capabilities (JSON data files) in, the C++ source of the
// application's permission authority out.
//
//   generate_acl --output FILE [--define NAME=VALUE]... [--manifest FILE]... [--capability FILE]...
//
// Capabilities resolve in the order given. The output is written only when everything resolved.

#include <cstdio>
#include <string_view>
#include <vector>

#include <tools/generate_acl/capability_resolver.h>
#include <tools/generate_acl/cpp_writer.h>
#include <tools/generate_acl/manifest_reader.h>
#include <tools/generator_support/data_files.h>

namespace {

using namespace generate_acl;
using generator_support::read_json_file;
using generator_support::write_file_replacing;

struct Arguments {
    std::string output;
    Placeholders placeholders;
    std::vector<std::string> manifests;
    std::vector<std::string> capabilities;
};

trellis::Result<Arguments> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view const option = argv[i];
        if (i + 1 == argc)
            return trellis::Error{"option " + std::string(option) + " needs a value"};
        std::string const value = argv[++i];
        if (option == "--output") {
            arguments.output = value;
        } else if (option == "--manifest") {
            arguments.manifests.push_back(value);
        } else if (option == "--capability") {
            arguments.capabilities.push_back(value);
        } else if (option == "--define") {
            auto const equals = value.find('=');
            if (equals == std::string::npos)
                return trellis::Error{"--define needs NAME=VALUE, got \"" + value + "\""};
            arguments.placeholders[value.substr(0, equals)] = value.substr(equals + 1);
        } else {
            return trellis::Error{"unknown option " + std::string(option)};
        }
    }
    if (arguments.output.empty())
        return trellis::Error{"--output is required"};
    return arguments;
}

// Prefixes an error with the file it came from.
template <typename T>
trellis::Result<T> in_file(std::string const& path, trellis::Result<T> result) {
    if (!result)
        return trellis::Error{path + ": " + result.error().message};
    return result;
}

trellis::Result<trellis::acl::Catalogue> read_catalogue(std::vector<std::string> const& paths) {
    trellis::acl::Catalogue catalogue;
    for (auto const& path : paths) {
        auto keyed = TRY(in_file(path, read_manifest(TRY(read_json_file(path)))));
        if (catalogue.contains(keyed.key))
            return trellis::Error{path + ": manifest \"" + keyed.key + "\" is defined twice"};
        catalogue.emplace(std::move(keyed.key), std::move(keyed.manifest));
    }
    TRY_VOID(check_sets(catalogue));
    return catalogue;
}

trellis::Result<void> generate(int argc, char** argv) {
    auto const arguments = TRY(parse_arguments(argc, argv));
    auto const catalogue = TRY(read_catalogue(arguments.manifests));
    std::vector<Capability> capabilities;
    for (auto const& path : arguments.capabilities)
        capabilities.push_back(
            TRY(in_file(path, read_capability(TRY(read_json_file(path)), arguments.placeholders))));
    auto const tables = TRY(resolve_capabilities(catalogue, capabilities));
    return write_file_replacing(arguments.output, write_authority_source(catalogue, tables));
}

} // namespace

int main(int argc, char** argv) {
    auto const result = generate(argc, argv);
    if (!result) {
        std::fprintf(stderr, "generate_acl: %s\n", result.error().message.c_str());
        return 1;
    }
    return 0;
}
