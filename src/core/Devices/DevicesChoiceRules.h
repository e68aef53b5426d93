#pragma once
// Numbers the native matching and the transcoding choice share.

namespace tsm::devices {

// Constraint bits of the analysis library's profile numbers: constrained baseline
// is baseline (66) with 0x200, the intra profiles carry 0x800.
inline constexpr int kProfileConstraintBits = 0x200 | 0x800;

// A renderer's bitrate limit (units of 1024 bits per second) in bits per second,
// held where an int cannot overflow.
inline long long Kilobits(int value) { return static_cast<long long>(value) * 1024; }

}  // namespace tsm::devices
