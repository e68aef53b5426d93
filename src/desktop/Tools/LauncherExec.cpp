// tsm-launcher-exec PROGRAM: prints the Exec value of a desktop entry that runs
// PROGRAM. The install writes the launcher entry with it once the prefix is known,
// so the entry quotes the program's path as the start-up entry does.
#include <cstdio>

#include "desktop/Options/AutostartEntry.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: %s /ABSOLUTE/PATH/OF/PROGRAM\n", argv[0]);
        return 2;
    }
    std::printf("%s\n", tsm::options::AutostartExecValue(argv[1]).c_str());
    return 0;
}
