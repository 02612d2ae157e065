// Runs one of the updater's heavy steps on a release archive for bench_updater.sh, and prints on one line
// "seconds=<time of the step> bytes=<archive size> max_rss_bytes=<peak resident memory of the process>":
//   updater_benchmark verify <archive> <signature file> <public-key file> <version>
//   updater_benchmark unpack <archive> <empty folder>
//   updater_benchmark download <address> <signature file> <public-key file> <version> <executable>
//   updater_benchmark fill <bytes>
// verify counts the time from reading the archive into memory already held (as a download leaves it) to
// the verdict, as minisign counts its own from reading the file; unpack from mapping the archive to the last
// file written, as tar counts its own from reading it. download counts from the call to the end of the body
// (the signature check that follows is verify's business); <executable> lies in a bundle, as Updater::make
// requires.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <framework/updater/body_buffer.h>
#include <framework/updater/signature.h>
#include <framework/updater/unpack.h>
#include <framework/updater/updater.h>

namespace {

using namespace trellis;
using Clock = std::chrono::steady_clock;

struct Measure {
    double seconds = 0;
    std::uint64_t bytes = 0;
};

// A file's bytes mapped read-only: no copy that the updater would not make, pages from the page cache.
class MappedFile {
public:
    static Result<MappedFile> open(char const* path) {
        int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd == -1)
            return make_error(std::string(path) + ": cannot be opened");
        struct stat info;
        void* data = MAP_FAILED;
        if (::fstat(fd, &info) == 0 && info.st_size > 0)
            data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (data == MAP_FAILED)
            return make_error(std::string(path) + ": cannot be mapped");
        return MappedFile(static_cast<std::uint8_t const*>(data), static_cast<std::size_t>(info.st_size));
    }

    MappedFile(MappedFile&& other) noexcept : m_data(other.m_data), m_size(other.m_size) {
        other.m_data = nullptr;
    }
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile() {
        if (m_data)
            ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
    }

    std::span<std::uint8_t const> bytes() const { return {m_data, m_size}; }

private:
    MappedFile(std::uint8_t const* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t const* m_data;
    std::size_t m_size;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The manifest and the configuration carry minisign files as base64 of their text.
Result<std::string> file_as_base64(char const* path) {
    std::ifstream file(path, std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof())
        return make_error(std::string(path) + ": cannot be read");
    std::string encoded(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<unsigned char const*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.size() - 1); // the terminating NUL
    return encoded;
}

Result<updater::Release> release_of(char const* address, char const* signature_path, char const* pubkey_path,
                                    char const* version) {
    auto download_url = TRY(url::Url::parse(address));
    auto signature = TRY(file_as_base64(signature_path));
    auto pubkey = TRY(file_as_base64(pubkey_path));
    return updater::Release{.version = version,
                            .current_version = "0.0.1",
                            .notes = std::nullopt,
                            .pub_date = std::nullopt,
                            .target = "darwin-x86_64-app",
                            .download_url = std::move(download_url),
                            .signature = std::move(signature),
                            .raw_json = nullptr,
                            .pubkey = std::move(pubkey),
                            .bundle_path = {}};
}

// Reads a file whole into `buffer`, which holds room for it already.
Result<void> read_into(char const* path, std::vector<std::uint8_t>& buffer) {
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return make_error(std::string(path) + ": cannot be opened");
    std::size_t filled = 0;
    ssize_t count = 0;
    while (filled < buffer.size() && (count = ::read(fd, buffer.data() + filled, buffer.size() - filled)) > 0)
        filled += static_cast<std::size_t>(count);
    ::close(fd);
    if (filled != buffer.size())
        return make_error(std::string(path) + ": cannot be read whole");
    return {};
}

Result<Measure> verify(char const* archive_path, char const* signature_path, char const* pubkey_path,
                       char const* version) {
    auto const release = TRY(release_of("https://localhost/", signature_path, pubkey_path, version));
    struct stat info;
    if (::stat(archive_path, &info) != 0)
        return make_error(std::string(archive_path) + ": cannot be found");
    std::vector<std::uint8_t> archive(static_cast<std::size_t>(info.st_size));
    TRY_VOID(read_into(archive_path, archive));
    auto const start = Clock::now();
    TRY_VOID(updater::verify_signature(archive, release));
    return Measure{seconds_since(start), archive.size()};
}

Result<Measure> unpack(char const* archive_path, char const* folder) {
    auto const start = Clock::now();
    auto const archive = TRY(MappedFile::open(archive_path));
    TRY_VOID(updater::unpack_bundle(archive.bytes(), folder));
    return Measure{seconds_since(start), archive.bytes().size()};
}

Result<Measure> download(char const* address, char const* signature_path, char const* pubkey_path,
                         char const* version, char const* executable) {
    auto const release = TRY(release_of(address, signature_path, pubkey_path, version));
    nlohmann::json const settings = {{"endpoints", {address}}, {"pubkey", release.pubkey}};
    auto const updater = TRY(
        updater::Updater::make(settings, TRY(semver::Version::parse(release.current_version)), executable));
    std::optional<Clock::time_point> body_end;
    auto const start = Clock::now();
    auto const archive = TRY(updater.download(release, nullptr, [&] { body_end = Clock::now(); }));
    return Measure{std::chrono::duration<double>(*body_end - start).count(), archive.size()};
}

// The least any download into memory pays here: a buffer of the archive's size, made and filled the way
// a download makes and fills it, with no network at all.
Result<Measure> fill(char const* size_text) {
    auto const size = std::strtoull(size_text, nullptr, 10);
    std::vector<std::uint8_t> const piece(16 * 1024, 0x5a);
    auto const start = Clock::now();
    updater::BodyBuffer body(size);
    TRY_VOID(body.expect(size));
    for (std::uint64_t filled = 0; filled < size; filled += piece.size())
        TRY_VOID(body.append(std::span(piece).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - filled)))));
    return Measure{seconds_since(start), body.bytes().size()};
}

Result<Measure> run(std::span<char* const> arguments) {
    std::string_view const step = arguments.empty() ? "" : arguments[0];
    if (step == "verify" && arguments.size() == 5)
        return verify(arguments[1], arguments[2], arguments[3], arguments[4]);
    if (step == "fill" && arguments.size() == 2)
        return fill(arguments[1]);
    if (step == "unpack" && arguments.size() == 3)
        return unpack(arguments[1], arguments[2]);
    if (step == "download" && arguments.size() == 6)
        return download(arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
    return make_error("usage: updater_benchmark verify <archive> <signature> <public key> <version>\n"
                      "       updater_benchmark unpack <archive> <empty folder>\n"
                      "       updater_benchmark fill <bytes>\n"
                      "       updater_benchmark download <address> <signature> <public key> <version> "
                      "<executable>");
}

} // namespace

int main(int argc, char** argv) {
    auto const measure = run(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (!measure) {
        std::fprintf(stderr, "%s\n", measure.error().message.c_str());
        return 1;
    }
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.6f bytes=%llu max_rss_bytes=%llu\n", measure->seconds,
                static_cast<unsigned long long>(measure->bytes),
                static_cast<unsigned long long>(usage.ru_maxrss) * 1024);
    return 0;
}
