/*
 * Turns datagrams received on a local port into a byte stream. Read receives only when m_Pending
 * is used up, lets IsFromThisMachine filter the senders, and hands out the bytes through
 * TakePending, which advances m_PendingOffset and m_Delivered. Read and Tell share that state
 * under m_Lock. A failed bind is kept in m_BindResult and surfaces at the first Read, as the
 * constructor only logs it.
 */
#include "core/Library/Streaming/DBGrowingBufferStreamUDP.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/Database/Helper/DBHelper.h"
#include "core/Library/Intake/LibraryLog.h"
#include "platform/http/HttpResult.h"
#include "platform/upnp/NetworkInterfaces.h"

std::atomic<int> CDBGrowingBufferStreamUDP::s_ReceiveTimeoutMs{-1};

namespace {
constexpr int kReceiveTimeoutMs = 45000;
// The largest UDP payload over IPv4 fits: a datagram is never cut short.
constexpr std::size_t kMaxDatagram = 65536;
}  // namespace

CDBGrowingBufferStreamUDP::CDBGrowingBufferStreamUDP(const std::string& address, int port, const CDBDevice* device,
                                                     long long streamingID)
    : m_Address(address), m_Port(port), m_Device(device), m_Row(streamingID) {
    LIB_LOG(INFO, "CDBGrowingBufferStreamUDP::CDBGrowingBufferStreamUDP", "Opening stream: %s:%d", address.c_str(),
            port);
    // The range is checked before the cast, which would otherwise wrap: port 65616 would silently
    // become 80.
    m_BindResult = port > 0 && port < 65536 ? m_Socket.Bind(address, static_cast<unsigned short>(port), true)
                                            : tsm::kResultInvalidParameters;
    if (m_BindResult != tsm::kResultSuccess)
        LIB_LOG(SEVERE, "CDBGrowingBufferStreamUDP::CDBGrowingBufferStreamUDP", "Bind failed: %d", m_BindResult);
    m_Socket.SetMaxDatagramSize(kMaxDatagram);
}

CDBGrowingBufferStreamUDP::~CDBGrowingBufferStreamUDP() {
    m_Socket.Cancel();
    // Has to precede ReleaseDB, since it may still write through CDBHelper.
    m_Row.Flush();
    CDBHelper::ReleaseDB(false);
}

// Remembers one sender of each sort, so the interface lookup and the warning come only when the
// sender changes, not with each datagram. Read calls it under m_Lock.
bool CDBGrowingBufferStreamUDP::IsFromThisMachine(const std::string& source) {
    if (source == m_LocalSource) return true;
    if (source == m_ForeignSource) return false;
    tsm::upnp::NetworkInterface networkInterface;
    tsm::upnp::NetworkAddress entry;
    // Loopback addresses are settled by their prefix; a sender using one of this machine's network
    // addresses needs the interface lookup.
    const bool local =
        source.rfind("127.", 0) == 0 || tsm::upnp::FindInterfaceOfAddress(source, networkInterface, entry);
    (local ? m_LocalSource : m_ForeignSource) = source;
    if (!local)
        LIB_LOG(WARNING, "CDBGrowingBufferStreamUDP::Read", "Dropping datagrams of another machine: %s",
                source.c_str());
    return local;
}

// Expects unread bytes in m_Pending. A 1500-byte datagram read with a 1000-byte buffer gives 1000,
// then 500; the offset then equals the size and the next Read receives again.
std::size_t CDBGrowingBufferStreamUDP::TakePending(void* buffer, std::size_t bytesToRead) {
    const std::size_t count = std::min(bytesToRead, m_Pending.size() - m_PendingOffset);
    std::memcpy(buffer, m_Pending.data() + m_PendingOffset, count);
    m_PendingOffset += count;
    m_Delivered += static_cast<long long>(count);
    return count;
}

int CDBGrowingBufferStreamUDP::Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) {
    std::lock_guard<std::mutex> guard(m_Lock);
    bytesRead = 0;
    if (!m_Awake) m_Awake = std::make_unique<tsm::os::SleepInhibitor::Lease>();

    if (m_PendingOffset >= m_Pending.size()) {
        const int injected = s_ReceiveTimeoutMs.load();
        // One deadline covers the whole call, so dropped datagrams can't prolong it: if one from
        // another machine arrives after 30 seconds, 15 remain for a local one.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(injected >= 0 ? injected : kReceiveTimeoutMs);
        tsm::upnp::UdpDatagram datagram;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // A socket that is not bound would wait for ever.
            const int result = m_BindResult != tsm::kResultSuccess
                                   ? m_BindResult
                                   : m_Socket.Receive(datagram, static_cast<int>(std::max<long long>(left.count(), 0)));
            // A timeout ends here too. The stream object stays usable, but this read reports
            // failure and the progress is flushed.
            if (result != tsm::kResultSuccess) {
                LIB_LOG(SEVERE, "CDBGrowingBufferStreamUDP::Read", "Receive failed: %d", result);
                m_Row.Flush();
                return tsm::kResultFailure;
            }
            if (IsFromThisMachine(datagram.sourceAddress)) break;
        }
        m_Pending = std::move(datagram.data);
        m_PendingOffset = 0;
        // The end is not remembered: with m_Pending empty, another Read would wait for a new
        // datagram.
        if (m_Pending.empty()) {
            // The sender's end of the stream.
            m_Row.Flush();
            return tsm::kResultEndOfStream;
        }
    }
    bytesRead = TakePending(buffer, bytesToRead);
    LIB_LOG(INFO, "CDBGrowingBufferStreamUDP::Read", "Reading stream: %s:%d, bytestoread = %ld, bytesread = %ld",
            m_Address.c_str(), m_Port, static_cast<long>(bytesToRead), static_cast<long>(bytesRead));
    // There is no position or size to report, so zeros are noted; the write serves only to show
    // that the stream is still being read.
    if (m_Row.HasRow())
        m_Row.Note(0, 0);
    else
        LIB_LOG(SEVERE, "CDBGrowingBufferStreamUDP::Read", "No streaming status for: %s:%d", m_Address.c_str(), m_Port);
    return tsm::kResultSuccess;
}

int CDBGrowingBufferStreamUDP::Seek(long long /*offset*/) { return tsm::kResultSuccess; }

int CDBGrowingBufferStreamUDP::Tell(long long& offset) {
    std::lock_guard<std::mutex> guard(m_Lock);
    // Counts bytes copied to the caller, not bytes received, so the unread rest of a datagram is
    // not included.
    offset = m_Delivered;
    return tsm::kResultSuccess;
}

int CDBGrowingBufferStreamUDP::GetSize(long long& size) {
    size = 0;
    return tsm::kResultSuccess;
}

int CDBGrowingBufferStreamUDP::GetAvailable(long long& available) {
    available = 0;
    return tsm::kResultSuccess;
}
