#include <filesystem>
#include <fstream>

#include <tools/generator_support/data_files.h>

namespace generator_support {

trellis::Result<nlohmann::json> read_json_file(std::filesystem::path const& path) {
    std::ifstream file(path);
    if (!file)
        return trellis::Error{path.string() + ": cannot be read"};
    auto document = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return trellis::Error{path.string() + ": not valid JSON"};
    return document;
}

trellis::Result<std::string> fill_placeholders(std::string_view text, Placeholders const& placeholders) {
    std::string filled;
    std::size_t position = 0;
    while (true) {
        auto const start = text.find("${", position);
        if (start == std::string_view::npos)
            break;
        auto const end = text.find('}', start);
        if (end == std::string_view::npos)
            return trellis::Error{"unterminated placeholder in \"" + std::string(text) + "\""};
        auto const name = text.substr(start + 2, end - start - 2);
        auto const value = placeholders.find(name);
        if (value == placeholders.end())
            return trellis::Error{"unknown placeholder \"${" + std::string(name) + "}\""};
        filled.append(text.substr(position, start - position)).append(value->second);
        position = end + 1;
    }
    return filled.append(text.substr(position));
}

trellis::Result<void> write_file_replacing(std::filesystem::path const& path, std::string_view content) {
    auto const temporary = path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!file.flush())
            return trellis::Error{temporary + ": cannot be written"};
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        return trellis::Error{path.string() + ": " + error.message()};
    return {};
}

} // namespace generator_support
