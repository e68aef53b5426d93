#pragma once
// Small media files made on the spot, for tests that need real files to analyse.

#include <string>

namespace tsm::test {

// A mono 8 kHz 16-bit WAV file of silence, a quarter of a second long.
bool WriteSilentWav(const std::string& path);

}  // namespace tsm::test
