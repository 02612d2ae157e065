// Build-time generator: permission manifests and capabilities (JSON data files) in, the C++ source of the
// application's permission authority out.
//
//   generate_acl --output FILE [--define NAME=VALUE]... [--manifest FILE]... [--capability FILE]...
//
// Capabilities resolve in the order given. The output is written only when everything resolved.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <tools/generate_acl/capability_resolver.h>
#include <tools/generate_acl/cpp_writer.h>
#include <tools/generate_acl/manifest_reader.h>

namespace {

using namespace generate_acl;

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

trellis::Result<nlohmann::json> read_json(std::string const& path) {
    std::ifstream file(path);
    if (!file)
        return trellis::Error{path + ": cannot be read"};
    auto document = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return trellis::Error{path + ": not valid JSON"};
    return document;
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
        auto keyed = TRY(in_file(path, read_manifest(TRY(read_json(path)))));
        if (catalogue.contains(keyed.key))
            return trellis::Error{path + ": manifest \"" + keyed.key + "\" is defined twice"};
        catalogue.emplace(std::move(keyed.key), std::move(keyed.manifest));
    }
    TRY_VOID(check_sets(catalogue));
    return catalogue;
}

// Writes beside the output and renames, so a failed or interrupted run never leaves half a file that the
// build would take for up to date.
trellis::Result<void> write_file(std::string const& path, std::string const& content) {
    auto const temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << content;
        if (!file.flush())
            return trellis::Error{temporary + ": cannot be written"};
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        return trellis::Error{path + ": " + error.message()};
    return {};
}

trellis::Result<void> generate(int argc, char** argv) {
    auto const arguments = TRY(parse_arguments(argc, argv));
    auto const catalogue = TRY(read_catalogue(arguments.manifests));
    std::vector<Capability> capabilities;
    for (auto const& path : arguments.capabilities)
        capabilities.push_back(
            TRY(in_file(path, read_capability(TRY(read_json(path)), arguments.placeholders))));
    auto const tables = TRY(resolve_capabilities(catalogue, capabilities));
    return write_file(arguments.output, write_authority_source(catalogue, tables));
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
