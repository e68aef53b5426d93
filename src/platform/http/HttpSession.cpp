#include "platform/http/HttpSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/http/HttpLog.h"

// Beast's parser trips g++'s flow analysis in sanitizer builds (a boost::optional
// it fills before reading); the warning is about the library, not this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/http/HttpServer.h"
#include "platform/http/SocketWait.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/StringPool.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::http {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// The most one sendfile() call is given of a file body.
constexpr long long kSendfilePiece = 8LL << 20;

int MillisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The blocking-read stream Beast's parser reads from. Each read waits with poll,
// so a silent client cannot hold its thread past the deadlines and a stop wakes it.
class SocketReadStream {
public:
    SocketReadStream(int fd, int stopFd, std::atomic<long long>* progressMs)
        : m_Fd(fd), m_StopFd(stopFd), m_ProgressMs(progressMs) {}

    // The head must come within waitMs, and within headerTimeoutMs of its first byte.
    void BeginRequest(int waitMs, int headerTimeoutMs) {
        m_Received = 0;
        m_HeaderTimeoutMs = headerTimeoutMs;
        m_Deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    }

    // The body must be complete within requestTimeoutMs of the request's first byte.
    void BeginBody(int requestTimeoutMs) { m_Deadline = m_FirstByte + std::chrono::milliseconds(requestTimeoutMs); }

    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers) {
        boost::system::error_code ec;
        std::size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

    template <class MutableBufferSequence>
    std::size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec) {
        ec = {};
        for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
            asio::mutable_buffer buffer = *it;
            if (buffer.size() > 0) return ReadInto(buffer.data(), buffer.size(), ec);
        }
        return 0;
    }

private:
    std::size_t ReadInto(void* data, std::size_t size, boost::system::error_code& ec) {
        for (;;) {
            ssize_t n = ::recv(m_Fd, data, size, 0);
            if (n > 0) {
                // The first byte of a request starts the head's own, shorter clock.
                if (m_Received == 0) {
                    m_FirstByte = Clock::now();
                    m_Deadline = std::min(m_Deadline, m_FirstByte + std::chrono::milliseconds(m_HeaderTimeoutMs));
                }
                m_Received += static_cast<std::size_t>(n);
                if (m_ProgressMs) *m_ProgressMs = net::SteadyNowMs();
                return static_cast<std::size_t>(n);
            }
            if (n == 0) {
                ec = asio::error::eof;
                return 0;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ec = boost::system::error_code(errno, boost::system::system_category());
                return 0;
            }
            switch (net::WaitFor(m_Fd, POLLIN, m_StopFd, MillisecondsUntil(m_Deadline))) {
                case net::WaitResult::kReady:
                    continue;
                case net::WaitResult::kTimeout:
                    ec = beast::error::timeout;
                    return 0;
                case net::WaitResult::kStopped:
                    ec = asio::error::operation_aborted;
                    return 0;
                default:
                    ec = asio::error::connection_reset;
                    return 0;
            }
        }
    }

    int m_Fd;
    int m_StopFd;
    std::atomic<long long>* m_ProgressMs;
    std::size_t m_Received = 0;
    int m_HeaderTimeoutMs = 0;
    Clock::time_point m_FirstByte;
    Clock::time_point m_Deadline;
};

std::string AddressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

HttpRequestContext MakeContext(int fd) {
    HttpRequestContext context;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET) {
        context.localAddress = AddressText(address);
        context.localPort = ntohs(address.sin_port);
    }
    length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET) {
        context.remoteAddress = AddressText(address);
        context.remotePort = ntohs(address.sin_port);
    }
    return context;
}

// A Content-Length text of digits only; -1 for anything else.
long long ParseLength(const std::string& text) {
    if (text.empty() || text.size() > 18) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsValidFieldName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (c <= ' ' || c == ':' || c == 127) return false;
    }
    return true;
}

// A refused or failed request: the status and a standard page in place of whatever
// entity the handler had begun, keeping the fields that do not describe the body.
void ReplaceByErrorPage(HttpResponse& response, int code, const char* reason) {
    response.SetStatus(code, reason);
    HttpHeaders& headers = response.GetHeaders();
    for (const char* name : {"Content-Length", "Content-Range", "Content-Type", "Content-Encoding", "Transfer-Encoding",
                             "Accept-Ranges"}) {
        headers.Remove(name);
    }
    response.ClearBody();
    response.SetContentType("text/html");
    response.SetBody(StandardErrorPage(code, reason));
}

// Ends the connection with a reset instead of an orderly close. The descriptor
// stays open (on /dev/null) for the server, which closes it with the session.
void ResetConnection(int fd) {
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    ::dup3(null, fd, O_CLOEXEC);
    ::close(null);
}

class Session {
public:
    Session(HttpServer& server, int fd, int stopFd, std::atomic<long long>* progressMs)
        : m_Server(server),
          m_Config(server.GetConfig()),
          m_Fd(fd),
          m_StopFd(stopFd),
          m_ProgressMs(progressMs),
          m_Stream(fd, stopFd, progressMs) {}

    void Run();

private:
    bool ServeOne(beast::flat_buffer& buffer);
    void SendRefusal(int code);
    bool WriteResponse(HttpResponse& response, bool head, int version, bool& keepAlive);
    bool SendBodyStream(InputStream& stream, long long declared, bool& complete);
    // SendAll in pieces, each noted as progress of the connection.
    bool Send(const char* data, std::size_t size);
    void NoteProgress() {
        if (m_ProgressMs) *m_ProgressMs = net::SteadyNowMs();
    }

    HttpServer& m_Server;
    const HttpServerConfig& m_Config;
    int m_Fd;
    int m_StopFd;
    std::atomic<long long>* m_ProgressMs;
    SocketReadStream m_Stream;
    HttpRequestContext m_Context;
    bool m_Reset = false;  // a body's source failed: the client must not take it for whole
    bool m_FirstRequest = true;
};

bool Session::Send(const char* data, std::size_t size) {
    constexpr std::size_t kPiece = 256 * 1024;
    while (size > 0) {
        const std::size_t piece = std::min(size, kPiece);
        if (!net::SendAll(m_Fd, data, piece, m_StopFd, m_Config.writeTimeoutMs)) return false;
        NoteProgress();
        data += piece;
        size -= piece;
    }
    return true;
}

void Session::Run() {
    m_Context = MakeContext(m_Fd);
    beast::flat_buffer buffer(m_Config.maxHeaderBytes + 8192);
    while (ServeOne(buffer)) {
    }
    if (m_Reset)
        ResetConnection(m_Fd);
    else
        ::shutdown(m_Fd, SHUT_WR);
}

// False when the connection is to end.
bool Session::ServeOne(beast::flat_buffer& buffer) {
    // A new connection that says nothing is let go as soon as a slow head would be.
    m_Stream.BeginRequest(m_FirstRequest ? m_Config.headerTimeoutMs : m_Config.idleTimeoutMs, m_Config.headerTimeoutMs);
    m_FirstRequest = false;
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(m_Config.maxHeaderBytes));
    parser.body_limit(m_Config.maxBodyBytes);

    boost::system::error_code ec;
    bhttp::read_header(m_Stream, buffer, parser, ec);
    if (!ec && !parser.is_done()) {
        m_Stream.BeginBody(m_Config.requestTimeoutMs);
        auto expect = parser.get().find(bhttp::field::expect);
        if (expect != parser.get().end() && str::EqualsNoCase(std::string(expect->value()), "100-continue")) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!Send(kContinue, sizeof kContinue - 1)) return false;
        }
        bhttp::read(m_Stream, buffer, parser, ec);
    }
    if (ec) {
        if (ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
            ec == asio::error::operation_aborted || ec == asio::error::connection_reset) {
            return false;
        }
        TSM_LOG(Logger(), tsm::log::FINE, "HttpSession.cpp", "HttpSession::ServeOne", "Bad request from %s: %s",
                m_Context.remoteAddress.c_str(), ec.message().c_str());
        if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow)
            SendRefusal(431);
        else if (ec == bhttp::error::body_limit)
            SendRefusal(413);
        else
            SendRefusal(400);
        return false;
    }

    auto& message = parser.get();
    HttpRequest request(std::string(message.method_string()), std::string(message.target()));
    request.SetVersion(static_cast<int>(message.version()));
    for (const auto& field : message) {
        request.GetHeaders().Add(std::string_view(field.name_string().data(), field.name_string().size()),
                                 std::string_view(field.value().data(), field.value().size()));
    }
    request.SetBody(std::move(message.body()));
    bool keepAlive = message.keep_alive();
    // One Host field that names a host (RFC 9112 3.2): a second one, or an empty
    // one, leaves open which site the request is for, and checks of the field
    // further on would read only the first.
    int hostFields = 0;
    bool emptyHost = false;
    for (const HttpHeaders::Field& field : request.GetHeaders().Fields()) {
        if (!str::EqualsNoCase(field.name, "Host")) continue;
        ++hostFields;
        emptyHost = emptyHost || field.value.find_first_not_of(" \t") == std::string::npos;
    }
    if (hostFields > 1 || emptyHost) {
        TSM_LOG(Logger(), tsm::log::FINE, "HttpSession.cpp", "HttpSession::ServeOne",
                "Bad request from %s: %s Host field", m_Context.remoteAddress.c_str(),
                hostFields > 1 ? "more than one" : "an empty");
        SendRefusal(400);
        return false;
    }

    HttpResponse response;
    int result = kResultNoSuchItem;
    try {
        result = m_Server.AdmitRequest(request, m_Context);
        if (result == kResultSuccess) {
            HttpRequestHandler* handler = m_Server.FindHandler(request.GetPath());
            result = handler ? handler->SetupResponse(request, m_Context, response) : kResultNoSuchItem;
        }
    } catch (const std::exception& e) {
        TSM_LOG(Logger(), tsm::log::SEVERE, "HttpSession.cpp", "HttpSession::ServeOne", "Request handler failed: %s",
                e.what());
        result = kResultFailure;
    }
    if (result == kResultTerminated) return false;
    if (result == kResultBadRequest)
        ReplaceByErrorPage(response, 400, "Bad Request");
    else if (result == kResultPermissionDenied)
        ReplaceByErrorPage(response, 403, "Forbidden");
    else if (result == kResultNoSuchItem)
        ReplaceByErrorPage(response, 404, "Not Found");
    else if (result != kResultSuccess)
        ReplaceByErrorPage(response, 500, "Internal Error");

    const bool written = WriteResponse(response, request.IsMethod("HEAD"), request.GetVersion(), keepAlive);
    // A large answer's buffer serves the next one.
    if (response.HasBodyBytes()) str::StringPool::Shared().Give(response.TakeBodyBytes());
    return written && keepAlive;
}

void Session::SendRefusal(int code) {
    HttpResponse response;
    ReplaceByErrorPage(response, code, StandardReasonPhrase(code));
    bool keepAlive = false;
    WriteResponse(response, false, 11, keepAlive);
}

bool Session::WriteResponse(HttpResponse& response, bool head, int version, bool& keepAlive) {
    const int code = response.GetStatusCode();
    const bool noBodyStatus = (code >= 100 && code < 200) || code == 204 || code == 304;
    HttpHeaders& headers = response.GetHeaders();

    if (!response.GetContentType().empty() && !headers.Has("Content-Type"))
        headers.Set("Content-Type", response.GetContentType());

    long long declared = -1;
    if (const std::string* text = headers.Find("Content-Length")) {
        declared = ParseLength(*text);
        // Text that is no length would leave the client unable to frame the body.
        if (declared < 0) headers.Remove("Content-Length");
    } else if (!noBodyStatus && response.GetContentLength() >= 0) {
        declared = response.GetContentLength();
        headers.Set("Content-Length", std::to_string(declared));
    } else if (!noBodyStatus && !response.HasBody()) {
        declared = 0;
        headers.Set("Content-Length", "0");
    }
    headers.Remove("Transfer-Encoding");

    const bool sendBody = !head && !noBodyStatus && response.HasBody();
    if (sendBody && declared < 0) keepAlive = false;  // ended by closing the connection
    if (const std::string* connection = headers.Find("Connection");
        connection && str::EqualsNoCase(*connection, "close"))
        keepAlive = false;
    if (!keepAlive)
        headers.Set("Connection", "close");
    else if (version == 10)
        headers.Set("Connection", "keep-alive");
    if (!m_Config.serverText.empty()) headers.SetIfAbsent("Server", m_Config.serverText);

    std::string reason = response.GetReasonPhrase();
    if (!IsSafeHeaderText(reason)) reason = StandardReasonPhrase(code);
    std::string text = "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\n";
    for (const HttpHeaders::Field& field : headers.Fields()) {
        if (!IsValidFieldName(field.name) || !IsSafeHeaderText(field.value)) {
            TSM_LOG(Logger(), tsm::log::WARNING, "HttpSession.cpp", "HttpSession::WriteResponse",
                    "Dropped a header field with line breaks or a bad name");
            continue;
        }
        text += field.name;
        text += ": ";
        text += field.value;
        text += "\r\n";
    }
    text += "\r\n";

    bool complete = true;
    if (!sendBody) {
        if (!Send(text.data(), text.size())) return false;
    } else if (response.HasBodyBytes()) {
        const std::string& bytes = response.GetBodyBytes();
        std::size_t count = bytes.size();
        if (declared >= 0 && static_cast<unsigned long long>(declared) < count)
            count = static_cast<std::size_t>(declared);
        complete = declared < 0 || static_cast<unsigned long long>(declared) == count;
        // Header and a small body in one send: one packet for most answers.
        if (count <= 64 * 1024) {
            text.append(bytes, 0, count);
            if (!Send(text.data(), text.size())) return false;
        } else if (!Send(text.data(), text.size()) || !Send(bytes.data(), count)) {
            return false;
        }
    } else {
        if (!Send(text.data(), text.size())) return false;
        if (!SendBodyStream(*response.GetBodyStream(), declared, complete)) return false;
    }
    if (!complete) {
        keepAlive = false;
        return true;
    }
    if (response.GetOnSent()) response.GetOnSent()();
    return true;
}

// False when the connection broke; complete tells whether the announced length was reached.
bool Session::SendBodyStream(InputStream& stream, long long declared, bool& complete) {
    complete = false;
    long long remaining = declared;  // -1: until the stream ends
    int fileFd = declared > 0 ? stream.GetSendfileDescriptor() : -1;
    if (fileFd >= 0) {
        long long position = 0;
        if (stream.Tell(position) != kResultSuccess) return false;
        off_t offset = static_cast<off_t>(position);
        net::WriteProgress progress(m_Config.writeTimeoutMs);
        // The stream hears where the body is after every piece and before every
        // wait for a slow reader, so what it reports (a renderer's progress) moves.
        long long untold = 0;
        while (remaining > 0) {
            ssize_t sent =
                ::sendfile(m_Fd, fileFd, &offset, static_cast<std::size_t>(std::min(remaining, kSendfilePiece)));
            if (sent > 0) {
                remaining -= sent;
                untold += sent;
                progress.Sent(static_cast<std::size_t>(sent));
                NoteProgress();
                if (untold >= kSendfilePiece) {
                    stream.Seek(offset);
                    untold = 0;
                }
                continue;
            }
            if (sent == 0) break;  // the file is shorter than announced
            if (errno == EINTR) continue;
            const int left = progress.RemainingMs();
            if (untold > 0) {
                stream.Seek(offset);
                untold = 0;
            }
            if (errno == EAGAIN && left != 0 && net::WaitFor(m_Fd, POLLOUT, m_StopFd, left) == net::WaitResult::kReady)
                continue;
            return false;
        }
        stream.Seek(offset);
        complete = remaining == 0;
        return true;
    }

    std::vector<char> buffer(256 * 1024);
    auto lastData = Clock::now();
    while (remaining != 0) {
        std::size_t want = buffer.size();
        if (remaining > 0 && static_cast<unsigned long long>(remaining) < want)
            want = static_cast<std::size_t>(remaining);
        std::size_t got = 0;
        int result = stream.Read(buffer.data(), want, got);
        if (got > want) got = want;
        if (got > 0) {
            if (!Send(buffer.data(), got)) return false;
            if (remaining > 0) remaining -= static_cast<long long>(got);
            lastData = Clock::now();
        }
        if (result == kResultEndOfStream) break;
        if (result != kResultSuccess) {
            // A body without a length would end as if it were whole.
            m_Reset = true;
            return false;
        }
        if (got == 0) {
            // No data yet: wait a little, but notice a client that went away.
            if (Clock::now() - lastData > std::chrono::milliseconds(m_Config.noDataTimeoutMs)) {
                TSM_LOG(Logger(), tsm::log::WARNING, "HttpSession.cpp", "HttpSession::SendBodyStream",
                        "No data for %d ms, giving up", m_Config.noDataTimeoutMs);
                return true;
            }
            if (net::WaitFor(m_Fd, POLLRDHUP, m_StopFd, m_Config.noDataPollMs) != net::WaitResult::kTimeout)
                return false;
        }
    }
    complete = declared < 0 || remaining == 0;
    return true;
}

}  // namespace

void RunHttpSession(HttpServer& server, int fd, int stopFd, std::atomic<long long>* progressMs) {
    // sendfile() has no MSG_NOSIGNAL: keep its SIGPIPE pending on this thread
    // instead of letting it end the process, and drop it when the session ends.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    Session(server, fd, stopFd, progressMs).Run();

    timespec zero{};
    while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
    }
}

}  // namespace tsm::http
