/*
 * Makes audio fixtures in two ways: a WAV written by hand, header field by field, and a tone
 * encoded by running ffmpeg through RunProcess.
 */
#include "support/GeneratedMedia.h"

#include <cstdint>
#include <fstream>

#include "support/NetNamespace.h"

namespace tsm::test {

bool WriteSilentWav(const std::string& path) {
    constexpr uint32_t kRate = 8000;
    // A quarter second is 8000 / 4 = 2000 samples of 2 bytes, so 4000 bytes.
    constexpr uint32_t kDataBytes = kRate / 4 * 2;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writes the host's byte order, which matches WAV's little-endian fields on a little-endian
    // machine.
    auto u32 = [&](uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    auto u16 = [&](uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 + 4000 = 4036 for a 4044-byte file.
    u32(36 + kDataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // channels
    u32(kRate);
    u32(kRate * 2);  // bytes per second
    u16(2);          // block align
    u16(16);         // bits per sample
    out.write("data", 4);
    u32(kDataBytes);
    const std::string silence(kDataBytes, '\0');
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    return static_cast<bool>(out);
}

bool MakeToneClip(const std::string& path, int hertz, int seconds) {
    return RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                       "sine=frequency=" + std::to_string(hertz) + ":duration=" + std::to_string(seconds), "-ac", "2",
                       "-ar", "44100", "-b:a", "128k", "-y", path},
                      30000)
               .exitCode == 0;
}

}  // namespace tsm::test
