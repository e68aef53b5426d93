// A library whose load lasts until the test lets it end: its constructor, run
// while the dynamic loader holds its lock, announces itself by creating the file
// named in TSM_SLOW_LOAD_ENTERED and waits (at most 30 s) for the file named in
// TSM_SLOW_LOAD_GATE.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void WaitForTheGate(void) {
    const char* entered = getenv("TSM_SLOW_LOAD_ENTERED");
    const char* gate = getenv("TSM_SLOW_LOAD_GATE");
    if (!entered || !gate) return;
    int fd = open(entered, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    for (int waited = 0; waited < 3000 && access(gate, F_OK) != 0; ++waited) usleep(10000);
}
