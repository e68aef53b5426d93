// The MAC address recognition reads for a peer, by the state of the kernel's
// neighbour entry and the interface it lies on, inside a network namespace.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/NeighbourTable.h"
#include "support/NetNamespace.h"

using tsm::test::PeerNamespace;

namespace {

void Ip(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const tsm::test::ProcessResult result = tsm::test::RunProcess(argv, 10000);
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

TEST(DevicesRecognitionNeighbourTest, OnlyUsableEntriesOfTheLocalAddressesInterfaceCount) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    const std::string local = PeerNamespace::kLocalAddress;
    const std::string host = PeerNamespace::kLocalInterface;
    // A second interface of ours, on another network.
    Ip({"link", "add", "tsm-other", "type", "veth", "peer", "name", "tsm-other-peer"});
    Ip({"addr", "add", "198.18.9.1/24", "dev", "tsm-other"});
    Ip({"link", "set", "tsm-other-peer", "up"});
    Ip({"link", "set", "tsm-other", "up"});

    struct Case {
        const char* address;
        std::vector<std::string> entry;  // after "ip neigh replace <address>"; empty: none
        const char* mac;
        int error;
    };
    const std::vector<Case> cases = {
        {"198.18.0.20", {"lladdr", "02:00:5E:00:00:20", "dev", host, "nud", "permanent"}, "02:00:5e:00:00:20", 0},
        {"198.18.0.21", {"lladdr", "02:00:5e:00:00:21", "dev", host, "nud", "stale"}, "02:00:5e:00:00:21", 0},
        {"198.18.0.22", {"lladdr", "02:00:5e:00:00:22", "dev", host, "nud", "reachable"}, "02:00:5e:00:00:22", 0},
        // Kept although the ARP view of the table hides it.
        {"198.18.0.23", {"lladdr", "02:00:5e:00:00:23", "dev", host, "nud", "noarp"}, "02:00:5e:00:00:23", 0},
        {"198.18.0.24", {"dev", host, "nud", "incomplete"}, "", ENOENT},
        {"198.18.0.25", {"dev", host, "nud", "failed"}, "", ENOENT},
        {"198.18.0.26", {}, "", ENOENT},
        // On our other interface only: not the one holding the local address.
        {"198.18.0.27", {"lladdr", "02:00:5e:00:00:27", "dev", "tsm-other", "nud", "permanent"}, "", ENOENT},
        {"not-an-address", {}, "", EINVAL},
    };
    for (const Case& c : cases) {
        if (!c.entry.empty()) {
            std::vector<std::string> arguments{"neigh", "replace", c.address};
            arguments.insert(arguments.end(), c.entry.begin(), c.entry.end());
            Ip(arguments);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        int error = -1;
        EXPECT_EQ(tsm::os::LookupNeighbourMac(c.address, local, &error), c.mac);
        EXPECT_EQ(error, c.error);
    }
    // From the other interface's address, or from any interface, its entry counts.
    int error = -1;
    EXPECT_EQ(tsm::os::LookupNeighbourMac("198.18.0.27", "198.18.9.1", &error), "02:00:5e:00:00:27");
    EXPECT_EQ(tsm::os::LookupNeighbourMac("198.18.0.27", "", &error), "02:00:5e:00:00:27");
    EXPECT_EQ(error, 0);
    // A local address no interface holds finds nothing.
    EXPECT_EQ(tsm::os::LookupNeighbourMac("198.18.0.20", "198.18.7.7", &error), "");
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
