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
    // A network of its own: the interface holding an address is kept a few seconds,
    // and an earlier case of this process may have left the default address on an
    // interface gone since.
    PeerNamespace peer("192.168.5.1", "192.168.5.2");
    ASSERT_TRUE(peer.Ok());
    const std::string local = peer.LocalAddress();
    const std::string host = PeerNamespace::kLocalInterface;
    // A second interface of ours, on another network.
    Ip({"link", "add", "tsm-other", "type", "veth", "peer", "name", "tsm-other-peer"});
    Ip({"addr", "add", "192.168.9.1/24", "dev", "tsm-other"});
    Ip({"link", "set", "tsm-other-peer", "up"});
    Ip({"link", "set", "tsm-other", "up"});

    struct Case {
        const char* address;
        std::vector<std::string> entry;  // after "ip neigh replace <address>"; empty: none
        const char* mac;
        int error;
    };
    const std::vector<Case> cases = {
        {"192.168.5.20", {"lladdr", "02:00:5E:00:00:20", "dev", host, "nud", "permanent"}, "02:00:5e:00:00:20", 0},
        {"192.168.5.21", {"lladdr", "02:00:5e:00:00:21", "dev", host, "nud", "stale"}, "02:00:5e:00:00:21", 0},
        {"192.168.5.22", {"lladdr", "02:00:5e:00:00:22", "dev", host, "nud", "reachable"}, "02:00:5e:00:00:22", 0},
        // Kept although the ARP view of the table hides it.
        {"192.168.5.23", {"lladdr", "02:00:5e:00:00:23", "dev", host, "nud", "noarp"}, "02:00:5e:00:00:23", 0},
        {"192.168.5.24", {"dev", host, "nud", "incomplete"}, "", ENOENT},
        {"192.168.5.25", {"dev", host, "nud", "failed"}, "", ENOENT},
        {"192.168.5.26", {}, "", ENOENT},
        // On our other interface only: not the one holding the local address.
        {"192.168.5.27", {"lladdr", "02:00:5e:00:00:27", "dev", "tsm-other", "nud", "permanent"}, "", ENOENT},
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
    EXPECT_EQ(tsm::os::LookupNeighbourMac("192.168.5.27", "192.168.9.1", &error), "02:00:5e:00:00:27");
    EXPECT_EQ(tsm::os::LookupNeighbourMac("192.168.5.27", "", &error), "02:00:5e:00:00:27");
    EXPECT_EQ(error, 0);
    // A local address no interface holds finds nothing.
    EXPECT_EQ(tsm::os::LookupNeighbourMac("192.168.5.20", "192.168.7.7", &error), "");
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
