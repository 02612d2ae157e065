#include <stdexcept>
#include <vector>

#include <tests/support/files.h>
#include <tests/support/minisign_tool.h>
#include <tests/support/process.h>

namespace jyv::test {

std::string MinisignKey::public_key_base64() const {
    return base64_encode(read_file(public_key));
}

MinisignKey generate_minisign_key(std::filesystem::path const& folder, std::string const& name) {
    MinisignKey key{folder / (name + ".key"), folder / (name + ".pub")};
    if (run_program({"minisign", "-q", "-G", "-W", "-f", "-s", key.secret_key.string(), "-p",
                     key.public_key.string()}) != 0)
        throw std::runtime_error("minisign -G failed");
    return key;
}

std::string minisign_sign(MinisignKey const& key, std::filesystem::path const& file,
                          std::optional<std::string> const& trusted_comment, SignatureKind kind) {
    auto const signature_file = file.string() + ".minisig";
    std::vector<std::string> argv = {"minisign", "-q",          "-S", "-s",          key.secret_key.string(),
                                     "-m",       file.string(), "-x", signature_file};
    if (trusted_comment) {
        argv.push_back("-t");
        argv.push_back(*trusted_comment);
    }
    if (kind == SignatureKind::Legacy)
        argv.push_back("-l");
    if (run_program(argv) != 0)
        throw std::runtime_error("minisign -S failed for " + file.string());
    return read_file(signature_file);
}

} // namespace jyv::test
