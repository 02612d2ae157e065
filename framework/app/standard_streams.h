#pragma once

namespace trellis::app {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed: standard input for reading,
// standard output and error for writing. A process started with one of them closed would otherwise hand
// that number to the next file or socket it opens, and its own output would land there (standard output
// in the X server's connection). Leaves descriptors that are open untouched.
void open_closed_standard_streams();

} // namespace trellis::app
