#pragma once
// The Type codes of the library's files and folders as the databases store them, for
// the code that reads and writes the rows itself.

inline constexpr int kValueFolder = 8;
inline constexpr int kMusic = 10, kVideo = 11, kPhoto = 12;
inline constexpr int kDynamicFolder = 31, kDiskFolder = 32, kPlaylistFolder = 33;
inline constexpr int kOnlineURL = 50, kCapturedStream = 60;
