#pragma once
// Small media files made on the spot, for tests that need real files to analyse.

#include <string>

namespace tsm::test {

// A mono 8 kHz 16-bit WAV file of silence, a quarter of a second long.
bool WriteSilentWav(const std::string& path);

// A stereo 44.1 kHz sine tone made by ffmpeg, encoded as the path's extension asks.
bool MakeToneClip(const std::string& path, int hertz, int seconds = 3);

}  // namespace tsm::test
