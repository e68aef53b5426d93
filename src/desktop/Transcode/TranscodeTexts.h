#pragma once
// Texts of the string table the transcode dialogs share.

namespace tsm::transcode {
inline constexpr unsigned kNoDevice = 441;  // no device chosen to transcode for
inline constexpr unsigned kChannels = 445;  // the word after a channel count
inline constexpr unsigned kKHz = 446;       // the unit after a sample rate
}  // namespace tsm::transcode
