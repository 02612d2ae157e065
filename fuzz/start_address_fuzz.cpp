// The resume file's bytes, left by the previous run, which choose the address the window opens first.

#include <cstdio>
#include <filesystem>

#include <fuzz/support/check.h>
#include <fuzz/support/scratch_folder.h>

#include <src/lib/service_hosts.h>
#include <src/lib/start_address.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static jyv::fuzz::ScratchFolder const folder("jyv-start-address-fuzz");
    auto const resume = folder.path() / "resume-url.txt";
    std::FILE* file = std::fopen(resume.c_str(), "wb");
    jyv::fuzz::check(file != nullptr, "the resume file can be written", resume.string());
    bool const written = std::fwrite(data, 1, size, file) == size;
    jyv::fuzz::check(std::fclose(file) == 0 && written, "the resume file can be written", resume.string());

    auto const address = jyv::start_url_from(resume);
    // Only the service's own pages may be opened first, and the file never outlives the choice.
    jyv::fuzz::check(jyv::is_ours(address), "the start address is one of the service's", address.href());
    jyv::fuzz::check(!fs::exists(fs::symlink_status(resume)), "the resume file is deleted", resume.string());
    return 0;
}
