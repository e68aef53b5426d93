// Run by TempFolderTest in a process of its own: makes the temporary folder with a
// file in it, lets a forked child exit normally, says whether the folder survived
// the child, and exits so the test can see that the folder went with it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/os/TempFolder.h"
#include "platform/runtime/PathUtil.h"

int main() {
    const std::string folder = tsm::os::TempFolder::Path();
    const std::string file = tsm::os::TempFolder::CreateTempFile("td_", "");
    if (folder.empty() || file.empty()) return 1;
    const pid_t child = ::fork();
    if (child == 0) std::exit(0);  // runs static destructors, as a forked helper would
    int status = 0;
    ::waitpid(child, &status, 0);
    std::printf("%s\n%s\n", folder.c_str(), tsm::path::IsRegularFile(file) ? "kept" : "lost");
    return 0;
}
