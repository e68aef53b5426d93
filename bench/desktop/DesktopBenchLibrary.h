#pragma once
// A large library for the desktop's views, written through the database API:
// files of three kinds (70 % video, 20 % music, 10 % pictures), each with 3 streams
// and 4 to 6 metadata values, a picture for 80 % of them (4,096 distinct 160x90
// JPEGs at random, so most rows a scroll brings in show a picture not shown
// before), all in one disk folder;
// and about a quarter as many folders as files: disk folders two levels deep and a
// hierarchical tree with its generated levels.

#include <string>

class CDB;

class DesktopBenchLibrary {
public:
    struct Shape {
        int files = 100000;
        int folders = 25000;
    };
    static constexpr int kPictures = 4096;
    // Writes the library into the current library folder unless it holds one of that
    // shape already (`written` says which); returns the id of the folder holding every file.
    static long long Make(const Shape& shape, bool* written = nullptr);
    // The library folder of this run (see BenchLibraryFolder: `keep` when it is to stay),
    // made the data folder of the library and of the program's settings.
    static std::string UseFolder(const char* name, bool& keep);
    // The shape of "--files N" and "--folders N"; "--smoke" sets `smoke`.
    static Shape FromArguments(int argc, char** argv, bool& smoke);
    // 20,000 studio values ("Studio 0" ...), made once (a kept library has them):
    // the metadata lists the dialogs fill.
    static constexpr int kStudio = 16;
    static constexpr int kStudios = 20000;
    static void MakeStudios(CDB& db);
};
