// Turns the configuration file and its window icon into the C++ of the compiled-in context.
//
// usage: generate_context --config FILE --output-dir DIR [--set NAME=VALUE]... [--pubkey BASE64]
//                         --authors TEXT --description TEXT --package-name TEXT

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>
#include <tools/generate_context_source.h>
#include <tools/generator_support/data_files.h>

namespace fs = std::filesystem;

namespace {

constexpr unsigned icon_size = 32;

struct Arguments {
    fs::path config;
    fs::path output_dir;
    generator_support::Placeholders variables;
    std::string pubkey;
    generate_context::PackageText package;
};

Arguments parse_arguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string const option = argv[i];
        std::string const value = argv[i + 1];
        if (option == "--config") {
            arguments.config = value;
        } else if (option == "--output-dir") {
            arguments.output_dir = value;
        } else if (option == "--set") {
            auto const equals = value.find('=');
            if (equals == std::string::npos)
                throw std::runtime_error("--set needs NAME=VALUE, got " + value);
            arguments.variables[value.substr(0, equals)] = value.substr(equals + 1);
        } else if (option == "--pubkey") {
            arguments.pubkey = value;
        } else if (option == "--authors") {
            arguments.package.authors = value;
        } else if (option == "--description") {
            arguments.package.description = value;
        } else if (option == "--package-name") {
            arguments.package.package_name = value;
        } else {
            throw std::runtime_error("unknown option " + option);
        }
    }
    if (arguments.config.empty() || arguments.output_dir.empty())
        throw std::runtime_error("--config and --output-dir are required");
    return arguments;
}

std::vector<std::uint8_t> read_icon(fs::path const& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error(path.string() + ": " + image.message);
    if (image.width != icon_size || image.height != icon_size) {
        png_image_free(&image);
        throw std::runtime_error(path.string() + ": the window icon must be 32x32 pixels");
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        throw std::runtime_error(path.string() + ": " + image.message);
    return pixels;
}

// Exceptions are the configuration's missing members (nlohmann::json::at) and libpng's failures; the
// shared readers and writers answer with results.
trellis::Result<void> generate(Arguments const& arguments) {
    auto config = TRY(generate_context::substitute(TRY(generator_support::read_json_file(arguments.config)),
                                                   arguments.variables));
    if (!arguments.pubkey.empty())
        config["plugins"]["updater"]["pubkey"] = arguments.pubkey;
    auto const& icons = config.at("bundle").at("icon");
    if (icons.empty())
        return trellis::Error{"bundle.icon lists no window icon"};
    auto const icon = read_icon(arguments.config.parent_path() / icons.front().get<std::string>());
    auto const generated = generate_context::generate(config, arguments.package, icon);
    fs::create_directories(arguments.output_dir);
    TRY_VOID(generator_support::write_file_replacing(arguments.output_dir / "generated_context.h",
                                                     generated.header));
    return generator_support::write_file_replacing(arguments.output_dir / "generated_context.cpp",
                                                   generated.source);
}

} // namespace

int main(int argc, char** argv) {
    try {
        auto const generated = generate(parse_arguments(argc, argv));
        if (!generated) {
            std::fprintf(stderr, "generate_context: %s\n", generated.error().message.c_str());
            return 1;
        }
        return 0;
    } catch (std::exception const& error) {
        std::fprintf(stderr, "generate_context: %s\n", error.what());
        return 1;
    }
}
