/*
 * Builds one path per fixed folder and returns the first that passes the file checks.
 */
#include "platform/os/SystemProgram.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tsm::os {

std::string FindSystemProgram(const std::string& name) {
    // A slash would let a name such as "../x" leave the listed folders.
    if (name.empty() || name.find('/') != std::string::npos) return std::string();
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        const std::string path = folder + name;
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::string();
}

}  // namespace tsm::os
