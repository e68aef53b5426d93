#pragma once
// The body of a media response for a live captured stream: the datagrams that the
// encoder sends to a local address and port, in the order they come. Each read
// hands out the bytes of whole datagrams (what does not fit the caller's buffer
// waits for the next read); datagrams from other machines are dropped, so that
// nobody on the network can put bytes into the stream. An empty datagram ends the
// stream; 45 seconds without one fail the read. Reads refresh the Streaming row
// and keep the machine awake.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/Library/Streaming/StreamingRowWriter.h"
#include "platform/http/InputStream.h"
#include "platform/os/SleepInhibitor.h"
#include "platform/upnp/UdpSocket.h"

class CDBDevice;

class CDBGrowingBufferStreamUDP : public tsm::http::InputStream {
public:
    // `device` is the renderer being served; it is not used.
    CDBGrowingBufferStreamUDP(const std::string& address, int port, const CDBDevice* device, long long streamingID);
    ~CDBGrowingBufferStreamUDP() override;
    CDBGrowingBufferStreamUDP(const CDBGrowingBufferStreamUDP&) = delete;
    CDBGrowingBufferStreamUDP& operator=(const CDBGrowingBufferStreamUDP&) = delete;

    int Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) override;
    // A live stream has neither a size nor positions to seek to: these succeed and
    // change nothing; Tell gives the bytes handed out so far.
    int Seek(long long offset) override;
    int Tell(long long& offset) override;
    int GetSize(long long& size) override;
    int GetAvailable(long long& available) override;

    // When 0 or more, replaces the 45 seconds a read waits for a datagram; for tests.
    static std::atomic<int> s_ReceiveTimeoutMs;

private:
    bool IsFromThisMachine(const std::string& source);
    std::size_t TakePending(void* buffer, std::size_t bytesToRead);

    std::mutex m_Lock;
    const std::string m_Address;
    const int m_Port;
    tsm::upnp::UdpSocket m_Socket;
    int m_BindResult;
    const CDBDevice* m_Device;
    CStreamingRowWriter m_Row;
    std::string m_Pending;  // the part of the last datagram not yet handed out
    std::size_t m_PendingOffset = 0;
    long long m_Delivered = 0;
    std::string m_LocalSource;                                // the last sender found to be on this machine
    std::string m_ForeignSource;                              // and the last one found not to be
    std::unique_ptr<tsm::os::SleepInhibitor::Lease> m_Awake;  // taken at the first read
};
