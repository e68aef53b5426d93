#pragma once
// The program's own PNG pictures, compiled into it and found by their numeric
// id. The program registers its pictures at start; the bytes must live as long
// as the process (they are read in place, never copied).

#include <cstddef>

class CImageResources {
public:
    CImageResources() = delete;

    static void Add(unsigned short id, const unsigned char* data, size_t size);
    // False when no picture has that id.
    static bool Find(unsigned short id, const unsigned char*& data, size_t& size);
};
