/*
 * Runs a stream that receives UDP datagrams and hands their bytes out through Read, and checks
 * what arrives, what ends it and what makes it fail. The tests need a private network, where the
 * sender can be this machine, a peer machine or a real encoder. In each test the stream is built
 * before anything is sent to it, because UDP does not keep datagrams for a port that nobody has
 * bound. An empty datagram is the end mark, after which Read reports the end of the stream. Log
 * messages and the Streaming row are checked beside the bytes.
 */
#include <fstream>
#include <iterator>
#include <thread>

#include "core/Library/LibraryTestSupport.h"
#include "core/Library/Streaming/DBGrowingBufferStreamUDP.h"
#include "core/Records/DBStreaming.h"
#include "platform/upnp/UdpSocket.h"
#include "support/NetNamespace.h"

namespace {

using namespace tsm::test;

class DBGrowingBufferStreamUDPTest : public LibraryTest {
protected:
    void TearDown() override {
        // The timeout is static and would carry over from the test that shortens it into the next
        // one.
        CDBGrowingBufferStreamUDP::s_ReceiveTimeoutMs = -1;
        LibraryTest::TearDown();
    }

    long long StreamingRow() {
        CDBStreaming row;
        row.FileID = 5;
        row.DeviceID = 1;
        row.FileType = 60;
        return helper->AddStreaming(row);
    }
    // Everything up to the end of the stream: "<last result> <bytes>".
    static std::pair<int, std::string> ReadAll(CDBGrowingBufferStreamUDP& stream, std::size_t chunk, int& reads) {
        std::string received, buffer(chunk, '\0');
        int result = tsm::kResultSuccess;
        // The failing or last read is counted too, since the increment runs before the result is
        // looked at again. The cap ends the loop should Read keep succeeding without delivering
        // anything.
        for (reads = 0; result == tsm::kResultSuccess && reads < 100000; ++reads) {
            std::size_t got = 0;
            result = stream.Read(buffer.data(), chunk, got);
            // Only the first `got` bytes are new; the rest of the reused buffer is left over from
            // earlier reads.
            received.append(buffer, 0, got);
        }
        return {result, received};
    }
    // Sends datagrams from this machine.
    static void Send(const std::vector<std::string>& datagrams, unsigned short port) {
        tsm::upnp::UdpSocket sender;
        // Port 0 lets the system choose a free sending port. A failed ASSERT leaves only this
        // function, so the caller goes on to its own checks.
        ASSERT_EQ(sender.Bind("0.0.0.0", 0, false), tsm::kResultSuccess);
        for (const std::string& datagram : datagrams)
            ASSERT_EQ(sender.SendTo(datagram, PeerNamespace::kLocalAddress, port), tsm::kResultSuccess);
    }
};

TEST_F(DBGrowingBufferStreamUDPTest, DatagramsOfThisMachineAreHandedOutWholeInOrderUntilAnEmptyOne) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    constexpr unsigned short kPort = 47100;
    const long long row = StreamingRow();
    tsm::log::Capture capture;
    {
        CDBGrowingBufferStreamUDP stream(PeerNamespace::kLocalAddress, kPort, nullptr, row);
        // Another machine on the network may not put bytes into the stream.
        const ProcessResult foreign = RunProcess(
            peer.Exec({"/usr/bin/python3", "-c",
                       "import socket; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'FOREIGN', ('" +
                           std::string(PeerNamespace::kLocalAddress) + "', " + std::to_string(kPort) + "))"}),
            10000);
        ASSERT_EQ(foreign.exitCode, 0) << foreign.output;
        // One datagram, below the UDP limit of about 65,500 bytes but far larger than the
        // 1000-byte reads below. As 1000 is no multiple of 26, a lost or repeated read would shift
        // the letters and break the comparison.
        std::string large(60000, '\0');
        for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26);
        Send({large, "xyz", ""}, kPort);

        int reads = 0;
        const auto [result, received] = ReadAll(stream, 1000, reads);
        EXPECT_EQ(result, tsm::kResultEndOfStream);
        EXPECT_TRUE(received == large + "xyz") << received.size() << " bytes";
        EXPECT_EQ(reads, 62);  // 60 of the large datagram, one each for "xyz" and the end
        long long value = -1;
        EXPECT_EQ(stream.GetSize(value), tsm::kResultSuccess);
        // The size stays 0 however much is received, while the position counts the bytes handed
        // out: 60000 + 3 + 0.
        EXPECT_EQ(value, 0);
        EXPECT_EQ(stream.Tell(value), tsm::kResultSuccess);
        EXPECT_EQ(value, 60003);
    }
    // The block above has destroyed the stream by now, so the log and the row are checked in their
    // final state.
    Reconnect();
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "Dropping datagrams of another machine: 192.168.0.2"), 1);
    EXPECT_EQ(HelperText("SELECT Visible || ' ' || CurrentByte || ' ' || TotalBytes || ' ' || (LastSent > 40000) "
                         "FROM Streaming WHERE ID=" +
                         std::to_string(row)),
              "1 0 0 1");
}

TEST_F(DBGrowingBufferStreamUDPTest, AStreamThatCannotBindOrHearsNothingFails) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    CDBGrowingBufferStreamUDP::s_ReceiveTimeoutMs = 200;
    // The first address can be bound but nobody sends to it; the second belongs to no interface
    // here, so binding already fails.
    for (const char* address : {"127.0.0.1", "192.168.0.77"}) {
        SCOPED_TRACE(address);
        tsm::log::Capture capture;
        CDBGrowingBufferStreamUDP stream(address, 47101, nullptr, 0);
        char buffer[64];
        // Starts at 1 so that the 0 expected below proves that a failing Read sets it.
        std::size_t got = 1;
        EXPECT_EQ(stream.Read(buffer, sizeof buffer, got), tsm::kResultFailure);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Bind failed"), std::string(address) == "127.0.0.1" ? 0 : 1);
        // Expected for both addresses: after a failed bind the constructor still leaves an object
        // whose Read fails by itself.
        EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Receive failed"), 1);
    }
}

TEST_F(DBGrowingBufferStreamUDPTest, TheEncodersLiveMpegTsArrivesWhole) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    PeerNamespace network;  // the address the encoder sends to is that of a network interface
    ASSERT_TRUE(network.Ok());
    constexpr unsigned short kPort = 47102;
    const std::string copy = media.File("sent.ts");
    const long long row = StreamingRow();
    CDBGrowingBufferStreamUDP stream(PeerNamespace::kLocalAddress, kPort, nullptr, row);
    std::pair<int, std::string> read;
    int reads = 0;
    // Reading runs beside the encoder so that the socket's buffer is emptied while datagrams
    // arrive. The main thread looks at `read` only after the join.
    std::thread reader([&] {
        read = ReadAll(stream, 256 * 1024, reads);
        CDBHelper::ReleaseDB(false);
    });
    // The encoder writes the same stream into a file beside the one it sends; at
    // this size and rate its frames do not fit small datagrams.
    const std::string url = "udp://" + std::string(PeerNamespace::kLocalAddress) + ":" + std::to_string(kPort) +
                            "?pkt_size=65535&ttl=64&buffer=7000000";
    // The tee output writes the same encoded stream to the file and to the socket, which is what
    // allows a comparison byte by byte. With -re the three seconds of video are sent at their
    // natural speed instead of in one burst.
    const bool encoded = RunProgram({"/usr/bin/ffmpeg",
                                     "-y",
                                     "-v",
                                     "error",
                                     "-re",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc=size=640x480:rate=25",
                                     "-t",
                                     "3",
                                     "-c:v",
                                     "mpeg2video",
                                     "-b:v",
                                     "8M",
                                     "-map",
                                     "0:v",
                                     "-f",
                                     "tee",
                                     "[f=mpegts]" + copy + "|[f=mpegts]" + url});
    // The end mark goes out and the thread is joined before `encoded` is asserted. Returning
    // earlier would destroy a thread that is still joinable, which ends the whole process.
    Send({""}, kPort);
    reader.join();
    ASSERT_TRUE(encoded);
    std::ifstream sent(copy, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(sent)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read.first, tsm::kResultEndOfStream);
    // Keeps an empty or broken copy from matching an equally empty reception.
    EXPECT_GT(file.size(), 100000u);
    EXPECT_TRUE(read.second == file) << read.second.size() << " bytes received of " << file.size();
}

}  // namespace
