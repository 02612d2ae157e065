#pragma once

#include <tests/support/temp_dir.h>

namespace jyv::fuzz {

// The tests' temporary folder: "<prefix>-XXXXXX" in the temporary folder, deleted with everything in it
// whatever modes the unpacked entries have (a static one when the process ends normally).
using ScratchFolder = jyv::test::TempDir;

using jyv::test::empty_folder;
using jyv::test::make_walkable;

} // namespace jyv::fuzz
