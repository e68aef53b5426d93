/*
 * Serves scripted HTTP answers to a test from background threads. The constructor opens the port
 * and starts an accepting thread, which hands each connection to a thread of its own; that one
 * reads the request head, counts the path, copies the matching answer and sends it. The answers
 * and request counts are shared under one lock, so a test may add answers or read counts while
 * requests are running. Check Ready before using Url, since a failed start leaves the port at 0.
 */
#pragma once
// A small HTTP server for the online stream tests, on the loopback device of the
// private network namespace the test process entered: fixed answers by path,
// byte ranges for media (FFmpeg seeks in what it probes), and "/silent", which
// accepts and never answers. One thread per connection, all joined when it goes;
// every wait is bounded by the server's stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tsm::test {

class OnlineStreamServer {
public:
    // A location takes precedence: when it is set, the body and content type are not sent.
    struct Answer {
        std::string body;
        std::string contentType = "application/octet-stream";
        std::string location;  // a 302 to it when set
    };

    OnlineStreamServer() {
        m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address asks for port 0, so the kernel picks a free one and getsockname reads back
        // which. On failure no thread is started and m_Port stays 0.
        if (::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Listener, 16) != 0 ||
            ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_Port = ntohs(address.sin_port);
        m_Acceptor = std::thread([this] { Accept(); });
    }
    // The accepting thread is joined first because it is the one that adds to m_Connections; only
    // then can the list be walked. The listener is closed last, when no thread polls it any more.
    ~OnlineStreamServer() {
        m_Stop = true;
        if (m_Acceptor.joinable()) m_Acceptor.join();
        for (std::thread& connection : m_Connections) connection.join();
        ::close(m_Listener);
    }
    OnlineStreamServer(const OnlineStreamServer&) = delete;
    OnlineStreamServer& operator=(const OnlineStreamServer&) = delete;

    void Serve(const std::string& path, Answer answer) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Answers[path] = std::move(answer);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    bool Ready() const { return m_Port != 0; }
    // Connections to "/silent" still held open.
    int SilentOpen() const { return m_SilentOpen; }
    // Not const, because looking up a path that was never requested inserts a count of 0.
    int Requests(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Requests[path];
    }

private:
    static bool SendAll(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // client that hung up into an error return; otherwise SIGPIPE could end the test
            // process.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    void Accept() {
        // Bounded: a test never needs more connections than this.
        while (!m_Stop && m_Connections.size() < 200) {
            struct pollfd poller = {m_Listener, POLLIN, 0};
            if (::poll(&poller, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) m_Connections.emplace_back([this, fd] { Handle(fd); });
        }
    }

    // Until the client hangs up or the server stops.
    void WaitForHangUp(int fd) {
        char byte;
        while (!m_Stop) {
            struct pollfd poller = {fd, POLLIN, 0};
            // Bytes that still arrive are read and dropped; a result of 0 or less means the client
            // has closed or the connection failed.
            if (::poll(&poller, 1, 50) > 0 && ::recv(fd, &byte, 1, 0) <= 0) return;
        }
    }

    void Handle(int fd) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 && !m_Stop) {
            struct pollfd poller = {fd, POLLIN, 0};
            if (::poll(&poller, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        // For "GET /a HTTP/1.1" the first space is at 3 and the next at 6, so two characters from
        // 4 give "/a". An empty head gives an empty path, because npos + 1 wraps to 0.
        const size_t pathStart = head.find(' ') + 1;
        const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        Answer answer;
        bool known = false;
        {
            // Held only to count and copy, so a slow client does not block Serve or the other
            // connections.
            std::lock_guard<std::mutex> lock(m_Lock);
            ++m_Requests[path];
            const auto found = m_Answers.find(path);
            if (found != m_Answers.end()) {
                answer = found->second;
                known = true;
            }
        }
        // Tested before the scripted answers, so one stored under this path is never sent.
        if (path == "/silent") {
            ++m_SilentOpen;
            WaitForHangUp(fd);
            --m_SilentOpen;
        } else if (!known) {
            SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (!answer.location.empty()) {
            SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: " + answer.location +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            size_t from = 0;
            const size_t range = head.find("\r\nRange: bytes=");
            // The searched text is 15 characters long and the number ends at the dash. For
            // "bytes=4-" and a body of 10 bytes, the part is 6 bytes long and the header says
            // 4-9/10.
            if (range != std::string::npos) from = std::stoul(head.substr(range + 15));
            // Without this, a start beyond the end would make substr throw.
            if (from > answer.body.size()) from = answer.body.size();
            const std::string part = answer.body.substr(from);
            std::string status = "200 OK", extra;
            if (range != std::string::npos) {
                status = "206 Partial Content";
                extra = "Content-Range: bytes " + std::to_string(from) + "-" +
                        std::to_string(answer.body.size() ? answer.body.size() - 1 : 0) + "/" +
                        std::to_string(answer.body.size()) + "\r\n";
            }
            SendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Type: " + answer.contentType +
                            "\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(part.size()) +
                            "\r\nConnection: close\r\n" + extra + "\r\n" + part);
        }
        ::shutdown(fd, SHUT_WR);
        // Closing while bytes from the client are unread can reset the connection and cost it the
        // end of the answer, so the client is left to hang up first.
        WaitForHangUp(fd);
        ::close(fd);
    }

    int m_Listener = -1;
    int m_Port = 0;
    // Atomic because the accepting and connection threads poll it without taking the lock.
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_SilentOpen{0};
    std::thread m_Acceptor;
    std::vector<std::thread> m_Connections;
    // Guards m_Answers and m_Requests, the two maps that the test and the connection threads both
    // use.
    std::mutex m_Lock;
    std::map<std::string, Answer> m_Answers;
    std::map<std::string, int> m_Requests;
};

}  // namespace tsm::test
