#pragma once
// How the service queries reach the service manager: by running its command-line
// tool. Tests put a fake in its place, since no service manager runs there.

#include <string>
#include <vector>

namespace tsm::os {

class ServiceCommandRunner {
public:
    virtual ~ServiceCommandRunner() = default;

    // Runs argv[0] (a path) with the arguments and collects its standard output.
    // The result is the exit status (0 to 255); -1 when the program could not be
    // run to its end, with an errno value in `error`.
    virtual int Run(const std::vector<std::string>& argv, std::string& output, int& error) = 0;
};

}  // namespace tsm::os
