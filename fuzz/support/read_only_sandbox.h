#pragma once

#include <filesystem>
#include <vector>

namespace jyv::fuzz {

// Moves the process into a mount namespace of its own in which every file system is read-only except
// the folders given, each a fresh bind mount of itself. A target that feeds hostile archives to code
// that writes files runs there, so that a fault which lets an archive write outside its folder cannot
// damage the machine, even as root. Without root, a user namespace gives the rights to do so. Aborts
// when the namespace cannot be made: such inputs are not run unconfined.
void enter_read_only_sandbox(std::vector<std::filesystem::path> const& writable);

} // namespace jyv::fuzz
