// The client side of the file benchmark: GETs a URL path from 127.0.0.1:<port>
// <runs> times with large reads and prints the median rate in MiB/s. curl spends
// more time copying into its small buffers than either server spends sending.
//
//   bench_http_get <port> <path> <runs>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Bytes of body received, or -1.
long long FetchOnce(unsigned short port, const std::string& path, std::vector<char>& buffer) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    long long total = 0;
    long long headerEnd = -1;
    std::string head;
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (headerEnd < 0) {
            head.append(buffer.data(), static_cast<std::size_t>(std::min<ssize_t>(n, 4096)));
            std::size_t at = head.find("\r\n\r\n");
            if (at != std::string::npos) headerEnd = static_cast<long long>(at + 4);
        }
        total += n;
    }
    ::close(fd);
    return headerEnd < 0 ? -1 : total - headerEnd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <port> <path> <runs>\n", argv[0]);
        return 2;
    }
    auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    int runs = std::max(1, std::atoi(argv[3]));
    std::vector<char> buffer(4 * 1024 * 1024);
    std::vector<double> rates;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        long long bytes = FetchOnce(port, argv[2], buffer);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (bytes <= 0) return 1;
        rates.push_back(static_cast<double>(bytes) / 1048576.0 / seconds);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%.0f\n", rates[rates.size() / 2]);
    return 0;
}
