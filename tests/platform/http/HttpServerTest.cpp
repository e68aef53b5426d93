/*
 * Runs a real HttpServer on loopback and checks how it frames replies, turns handler results into
 * statuses, streams bodies and applies its limits, time-outs and Stop. A test installs its own
 * handler where the default one will not do, starts the server, asks it for its port and then
 * talks to it through raw sockets, curl or HttpClient. Handlers run on the server's threads while
 * the assertions run on the test's, so what a handler records for a test sits behind a mutex or in
 * an atomic. Many time bounds are far apart on purpose: a 30 s limit against a 60 s exchange tells
 * a server that acted from one that waited, even on a slow machine. One test needs no server and
 * drives net::SendAll over a socket pair.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "platform/http/FileInputStream.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpServer.h"
#include "platform/http/MemoryInputStream.h"
#include "platform/http/SocketWait.h"
#include "platform/runtime/Log.h"
#include "support/FileText.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

using http::HttpRequest;
using http::HttpRequestContext;
using http::HttpResponse;
using Clock = std::chrono::steady_clock;

using tsm::test::ReadFile;

// The server gets the address of m_Handler once, and m_Handler calls whatever m_Handle holds when
// a request comes in. A test therefore assigns m_Handle before StartServer; assigning it while
// requests run would race with the server's threads. m_Server is declared after both handlers, so
// it is destroyed before them.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Plain loopback HTTP may run on the host, but a private namespace keeps
        // parallel test processes apart whenever we are allowed to make one.
        EnterPrivateNetwork();
    }

    // The address and server text are overwritten whatever the caller passes, so a config only
    // carries limits and time-outs. The exact replies compared below rely on this server text. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void StartServer(http::HttpServerConfig config = {}) {
        config.address = "127.0.0.1";
        config.serverText = "TestServer/1.0";
        m_Server = std::make_unique<http::HttpServer>(config);
        m_Server->AddHandler("/", &m_Handler, true);
        ASSERT_EQ(m_Server->Start(), kResultSuccess);
    }

    // Needs a started server: m_Server is null before StartServer, and the port is read from the
    // running server.
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_Server->GetPort()) + path;
    }

    FunctionHandler::Function m_Handle = [](HttpRequest&, const HttpRequestContext&, HttpResponse& response) {
        response.SetBody("hello");
        return kResultSuccess;
    };
    // Looks m_Handle up at each call instead of copying it, so a test can replace the function
    // without registering a handler again.
    FunctionHandler m_Handler{[this](HttpRequest& request, const HttpRequestContext& context, HttpResponse& response) {
        return m_Handle(request, context, response);
    }};
    std::unique_ptr<http::HttpServer> m_Server;
    TempDir m_Temp;
};

// Compares the reply byte for byte, so a change in header order, spelling or spacing fails here
// even if clients would accept it.
TEST_F(HttpServerTest, KeepsHeaderOrderAndSpellingAndAddsServer) {
    // Written on the server's thread; the reply orders it before the reads, but
    // the lock makes that visible to race checkers that do not see the socket.
    std::mutex lock;
    std::string seenMethod, seenPath, seenQuery, seenHeader, seenRemote;
    m_Handle = [&](HttpRequest& request, const HttpRequestContext& context, HttpResponse& response) {
        std::lock_guard<std::mutex> guard(lock);
        seenMethod = request.GetMethod();
        seenPath = request.GetPath();
        seenQuery = request.GetQuery();
        // Asked for in lower case although the client sends X-Client-Info, so the lookup has to
        // ignore case.
        seenHeader = request.GetHeaders().Get("x-client-info");
        seenRemote = context.remoteAddress;
        response.GetHeaders().Add("EXT", "");
        // Add keeps both fields of the same name, in the order they were added.
        response.GetHeaders().Add("contentFeatures.dlna.org", "a");
        response.GetHeaders().Add("contentFeatures.dlna.org", "b");
        response.GetHeaders().Set("X-Set", "first");
        // Set finds the earlier field despite the different case: the value becomes "second",
        // while the spelling X-Set and its place in the order stay.
        response.GetHeaders().Set("x-set", "second");
        response.SetContentType("text/plain");
        response.SetBody("hello");
        return kResultSuccess;
    };
    StartServer();
    std::string reply = RawExchange(m_Server->GetPort(),
                                    "SUBSCRIBE /a%20b/c?x=1&y HTTP/1.1\r\nHost: h\r\nX-Client-Info: abc\r\n"
                                    "Connection: close\r\n\r\n");
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(seenMethod, "SUBSCRIBE");
    // The handler sees the path still percent-encoded, cut before the question mark; the query
    // comes without that mark.
    EXPECT_EQ(seenPath, "/a%20b/c");
    EXPECT_EQ(seenQuery, "x=1&y");
    EXPECT_EQ(seenHeader, "abc");
    EXPECT_EQ(seenRemote, "127.0.0.1");
    EXPECT_EQ(reply,
              "HTTP/1.1 200 OK\r\nEXT: \r\ncontentFeatures.dlna.org: a\r\ncontentFeatures.dlna.org: b\r\n"
              "X-Set: second\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n"
              "Server: TestServer/1.0\r\n\r\nhello");
}

// The handler returns a different result code for each row after it has already begun a successful
// reply, which shows what the server keeps of that reply and what it discards.
TEST_F(HttpServerTest, ResultCodesBecomeAnswers) {
    struct Case {
        const char* method;
        int result;
        const char* statusLine;
    };
    // FROBNICATE shows that an unknown method still reaches the handler, and its result decides
    // the answer. An empty status line marks the row where the connection must end without a
    // single byte.
    const Case cases[] = {
        {"GET", kResultPermissionDenied, "HTTP/1.1 403 Forbidden\r\n"},
        {"GET", kResultNoSuchItem, "HTTP/1.1 404 Not Found\r\n"},
        {"GET", kResultFailure, "HTTP/1.1 500 Internal Error\r\n"},
        {"OPTIONS", kResultFailure, "HTTP/1.1 500 Internal Error\r\n"},
        {"FROBNICATE", kResultInvalidState, "HTTP/1.1 500 Internal Error\r\n"},
        {"GET", kResultTerminated, ""},
    };
    std::mutex lock;
    int result = kResultSuccess;
    std::string method;
    m_Handle = [&](HttpRequest& request, const HttpRequestContext&, HttpResponse& response) {
        std::lock_guard<std::mutex> guard(lock);
        method = request.GetMethod();
        // These two fields tell the kinds apart: Content-Range describes the entity and has to
        // vanish with it, X-Kept does not and has to survive.
        response.GetHeaders().Set("Content-Range", "bytes 0-99/100");
        response.GetHeaders().Set("X-Kept", "yes");
        response.SetBody(std::string(100, 'm'));
        return result;
    };
    StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.statusLine);
        {
            // The handler reads result on a server thread, so it changes only under the lock. The
            // block ends before the exchange, as holding the lock through it would leave the
            // handler waiting.
            std::lock_guard<std::mutex> guard(lock);
            result = c.result;
        }
        std::string reply =
            RawExchange(m_Server->GetPort(), std::string(c.method) + " /x HTTP/1.1\r\nConnection: close\r\n\r\n");
        {
            std::lock_guard<std::mutex> guard(lock);
            EXPECT_EQ(method, c.method);
        }
        if (*c.statusLine == '\0') {
            EXPECT_EQ(reply, "");
            continue;
        }
        // rfind with position 0 can only match at the very start, so this is a prefix test.
        EXPECT_EQ(reply.rfind(c.statusLine, 0), 0u) << reply;
        // The refusal replaces the entity the handler had begun, not its other fields.
        EXPECT_EQ(reply.find("Content-Range"), std::string::npos);
        // A run of four m stands for the handler's 100-byte body; single letters in the error page
        // do not trip it.
        EXPECT_EQ(reply.find("mmmm"), std::string::npos);
        EXPECT_NE(reply.find("X-Kept: yes\r\n"), std::string::npos);
        EXPECT_NE(reply.find("Server: TestServer/1.0\r\n"), std::string::npos);
        EXPECT_NE(reply.find("<html>"), std::string::npos);
    }
}

TEST_F(HttpServerTest, HeadAndDeclaredLengthsFrameKeptAliveConnections) {
    // Three pipelined requests on one connection: HEAD sends no body, a declared
    // length shorter than the body cuts it, and the connection stays usable.
    m_Handle = [](HttpRequest& request, const HttpRequestContext&, HttpResponse& response) {
        // The handler's own length wins over the size of the body: 3 against the five bytes of
        // "hello" sends "hel".
        if (request.GetPath() == "/short") response.GetHeaders().Set("Content-Length", "3");
        response.SetBody("hello");
        return kResultSuccess;
    };
    StartServer();
    std::string reply = RawExchange(m_Server->GetPort(),
                                    "HEAD /a HTTP/1.1\r\nHost: h\r\n\r\n"
                                    "GET /short HTTP/1.1\r\nHost: h\r\n\r\n"
                                    "GET /b HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    const std::string expectedHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: TestServer/1.0\r\n\r\n";
    const std::string expectedShort = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nServer: TestServer/1.0\r\n\r\nhel";
    const std::string expectedLast =
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\nServer: TestServer/1.0\r\n\r\nhello";
    // The replies must join without a gap. A body after HEAD, or the cut "lo" slipping out, would
    // shift everything that follows and break the comparison.
    EXPECT_EQ(reply, expectedHead + expectedShort + expectedLast);

    ProcessResult head = RunProcess({"curl", "-s", "-S", "-I", "--max-time", "10", Url("/a")}, 15000);
    EXPECT_EQ(head.exitCode, 0) << head.output;
    EXPECT_NE(head.output.find("Content-Length: 5"), std::string::npos) << head.output;
}

TEST_F(HttpServerTest, BodiesThatEndEarlyOrHaveNoLengthCloseTheConnection) {
    auto failing = std::make_shared<GrowingData>();
    failing->Append("partial");
    m_Handle = [&](HttpRequest& request, const HttpRequestContext&, HttpResponse& response) {
        if (request.GetPath() == "/announced") {
            // A size announced larger than the body (what renderers get for growing files).
            response.GetHeaders().Set("Content-Length", "100");
            response.SetBodyStream(std::make_unique<http::MemoryInputStream>("0123456789"));
        } else {
            // With no length declared, only the end of the connection can tell the client that the
            // body is over.
            response.SetBodyStream(std::make_unique<http::MemoryInputStream>("no length here"));
        }
        return kResultSuccess;
    };
    StartServer();

    auto started = Clock::now();
    // A server that waited would leave the exchange to end after its minute of quiet.
    std::string announced = RawExchange(m_Server->GetPort(), "GET /announced HTTP/1.1\r\nHost: h\r\n\r\n", 60000);
    // The client did not ask for a close and is owed 90 more bytes, so closing is the server's
    // only way to show that the body ended short.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30)) << "the server must close, not wait";
    EXPECT_NE(announced.find("Content-Length: 100\r\n"), std::string::npos);
    EXPECT_EQ(announced.substr(announced.size() - 10), "0123456789");

    std::string body = m_Temp.File("body");
    ProcessResult curl = RunProcess(
        {"curl", "-s", "-S", "--max-time", "10", "-D", m_Temp.File("head"), "-o", body, Url("/unknown-length")}, 15000);
    EXPECT_EQ(curl.exitCode, 0) << curl.output;
    EXPECT_EQ(ReadFile(body), "no length here");
    std::string headers = ReadFile(m_Temp.File("head"));
    EXPECT_EQ(headers.find("Content-Length"), std::string::npos) << headers;
    // Neither a length nor chunks may appear: the reply has to announce the close that ends its
    // body.
    EXPECT_EQ(headers.find("chunked"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Connection: close"), std::string::npos) << headers;
}

// The body is written while it is being sent. The server must treat an empty read as "not yet" and
// go on until the writer calls Finish.
TEST_F(HttpServerTest, GrowingBodyIsWaitedForWithoutSpinning) {
    auto data = std::make_shared<GrowingData>();
    m_Handle = [&](HttpRequest&, const HttpRequestContext&, HttpResponse& response) {
        response.SetContentType("video/mpeg");
        response.SetBodyStream(std::make_unique<GrowingStream>(data));
        return kResultSuccess;
    };
    StartServer();
    std::string expected;
    std::thread writer([&] {
        // The waiting is measured from the server's first empty read: a slow
        // curl start on a loaded machine must not eat the writer's pauses.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // The 10 s limit lets the writer go on if no request ever arrives, so that the join below
        // cannot hang.
        while (data->emptyReads.load() == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Each chunk has its own letter and length, 50000 to 50007 bytes, so a lost, repeated
            // or swapped piece shows in the comparison. All eight make 400028 bytes.
            std::string chunk(50000 + i, static_cast<char>('a' + i));
            expected += chunk;
            data->Append(chunk);
        }
        // Without this the stream would never report its end and the server would keep waiting for
        // more data.
        data->Finish();
    });
    std::string body = m_Temp.File("grown");
    ProcessResult curl = RunProcess({"curl", "-s", "-S", "--max-time", "20", "-o", body, Url("/stream")}, 25000);
    // The writer's thread builds expected, so it must have ended before the string is read here.
    writer.join();
    EXPECT_EQ(curl.exitCode, 0) << curl.output;
    EXPECT_EQ(ReadFile(body), expected);
    // 800 ms of waiting in 20 ms steps is about 40 empty reads; a busy loop makes millions.
    EXPECT_GT(data->emptyReads.load(), 5);
    EXPECT_LT(data->emptyReads.load(), 200);
}

// The stream gets five bytes and is neither extended nor finished, so only the no-data time-out of
// 300 ms can end the reply.
TEST_F(HttpServerTest, GrowingBodyGivesUpAtItsDeadline) {
    auto data = std::make_shared<GrowingData>();
    data->Append("start");
    m_Handle = [&](HttpRequest&, const HttpRequestContext&, HttpResponse& response) {
        response.GetHeaders().Set("Content-Length", "1000000");
        response.SetBodyStream(std::make_unique<GrowingStream>(data));
        return kResultSuccess;
    };
    http::HttpServerConfig config;
    config.noDataTimeoutMs = 300;
    StartServer(config);
    auto started = Clock::now();
    std::string reply = RawExchange(m_Server->GetPort(), "GET / HTTP/1.1\r\n\r\n", 60000);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    // What was there before the time-out must still arrive, though 1000000 bytes were announced.
    EXPECT_EQ(reply.substr(reply.size() - 5), "start");
}

TEST_F(HttpServerTest, PlainFileGoesOutWhole) {
    // 3145745 bytes: the odd 17 at the end make the last piece an uneven one, whatever round size
    // the server sends in.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // The fixed seed gives the same content on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : content) c = static_cast<char>(random());
    std::string path = m_Temp.File("media.bin");
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    m_Handle = [&](HttpRequest& request, const HttpRequestContext&, HttpResponse& response) {
        auto stream = std::make_unique<http::FileInputStream>();
        if (stream->Open(path) != kResultSuccess) return kResultNoSuchItem;
        // A stream handed over in mid-file must be sent from where it stands: /tail skips the
        // first 1000 bytes and declares only the rest.
        if (request.GetPath() == "/tail") {
            stream->Seek(1000);
            response.GetHeaders().Set("Content-Length", std::to_string(content.size() - 1000));
            response.SetBodyStream(std::move(stream));
        } else {
            response.SetBodyStream(std::move(stream), true);
        }
        return kResultSuccess;
    };
    StartServer();
    for (const char* what : {"/whole", "/tail"}) {
        // Adding 1 skips the slash, so "/tail" is saved as "tail" in the temporary directory.
        std::string out = m_Temp.File(what + 1);
        ProcessResult curl = RunProcess({"curl", "-s", "-S", "--max-time", "20", "-o", out, Url(what)}, 25000);
        EXPECT_EQ(curl.exitCode, 0) << curl.output;
        // Compared inside EXPECT_TRUE, which prints only the path on a mismatch; EXPECT_EQ would
        // dump megabytes of binary data.
        EXPECT_TRUE(ReadFile(out) == (std::string(what) == "/tail" ? content.substr(1000) : content)) << what;
    }
}

// The positions a file body's stream was told, from the server's thread.
struct ToldPositions {
    std::mutex lock;
    std::vector<long long> positions;
};

// Notes each Seek before passing it on to the file. The record is shared because the stream itself
// is moved into the response and may be gone when the test looks at the positions.
class TellingFileStream : public http::FileInputStream {
public:
    explicit TellingFileStream(std::shared_ptr<ToldPositions> told) : m_Told(std::move(told)) {}
    int Seek(long long offset) override {
        std::lock_guard<std::mutex> guard(m_Told->lock);
        m_Told->positions.push_back(offset);
        return http::FileInputStream::Seek(offset);
    }

private:
    std::shared_ptr<ToldPositions> m_Told;
};

// Expects the server to Seek the body's stream along while the file goes out, ending at its full
// size.
TEST_F(HttpServerTest, FileBodyTellsItsStreamWhereItIsOnTheWay) {
    constexpr long long kSize = 40LL << 20;
    const std::string path = m_Temp.File("long.bin");
    {
        std::ofstream out(path, std::ios::binary);
        // Seeking to the last byte and writing only that one gives a file of exactly 41943040
        // bytes without writing out its content.
        out.seekp(kSize - 1);
        out.put('e');
    }
    auto told = std::make_shared<ToldPositions>();
    m_Handle = [&](HttpRequest&, const HttpRequestContext&, HttpResponse& response) {
        auto stream = std::make_unique<TellingFileStream>(told);
        if (stream->Open(path) != kResultSuccess) return kResultNoSuchItem;
        response.GetHeaders().Set("Content-Length", std::to_string(kSize));
        response.SetBodyStream(std::move(stream));
        return kResultSuccess;
    };
    StartServer();
    ProcessResult curl = RunProcess(
        {"curl", "-s", "-S", "--max-time", "60", "-o", "/dev/null", "-w", "%{size_download}", Url("/long")}, 65000);
    // The body goes to /dev/null, so the output holds nothing but the byte count that curl prints
    // through -w.
    EXPECT_EQ(curl.output, std::to_string(kSize));
    // The last position may reach the stream just after the client has it all.
    std::vector<long long> positions;
    // Takes a fresh copy under the lock until the last position is the file size, for at most 10
    // s. If time runs out, the checks below judge the last copy taken.
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
        {
            std::lock_guard<std::mutex> guard(told->lock);
            positions = told->positions;
        }
        if (!positions.empty() && positions.back() == kSize) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), kSize);
    // Told between the pieces, not only at the end: a renderer's progress moves while it reads.
    EXPECT_GE(std::count_if(positions.begin(), positions.end(), [&](long long at) { return at > 0 && at < kSize; }), 3);
}

// The default handler stays in place, so a request accepted by mistake would be answered with 200
// and "hello" instead of the expected refusal.
TEST_F(HttpServerTest, MalformedRequestsAreRefusedAndTheServerGoesOn) {
    struct Case {
        std::string request;
        const char* statusLine;
    };
    // In order: a head too large, a body too large, bytes that are no request line, a length with
    // a stray letter, and an unknown protocol version. The second row sends just 3 of its 2000000
    // bytes, so the refusal has to come from the declared length alone.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n", "HTTP/1.1 431 "},
        {"POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\nabc", "HTTP/1.1 413 "},
        {"\x01\x02 garbage\r\n\r\n", "HTTP/1.1 400 "},
        {"GET / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", "HTTP/1.1 400 "},
        {"GET / HTTP/9.9\r\n\r\n", "HTTP/1.1 400 "},
    };
    StartServer();
    for (const Case& c : cases) {
        std::string reply = RawExchange(m_Server->GetPort(), c.request);
        EXPECT_EQ(reply.rfind(c.statusLine, 0), 0u) << c.statusLine << " got: " << reply.substr(0, 80);
    }
    // This request does not ask for a close, so the short 500 ms limit keeps the exchange from
    // lingering on the kept-alive connection.
    EXPECT_NE(RawExchange(m_Server->GetPort(), "GET / HTTP/1.1\r\n\r\n", 500).find("hello"), std::string::npos);
}

// With this header curl holds the body back at first, waiting for the server's go-ahead. The
// handler must still be called only once all 5000 bytes are in.
TEST_F(HttpServerTest, ExpectContinueBodyReachesTheHandler) {
    std::atomic<std::size_t> received{0};
    m_Handle = [&](HttpRequest& request, const HttpRequestContext&, HttpResponse& response) {
        received = request.GetBody().size();
        response.SetBody("ok");
        return kResultSuccess;
    };
    StartServer();
    std::string payload(5000, 'p');
    ProcessResult curl = RunProcess(
        {"curl", "-s", "-S", "--max-time", "10", "-H", "Expect: 100-continue", "--data-binary", payload, Url("/post")},
        15000);
    EXPECT_EQ(curl.exitCode, 0) << curl.output;
    EXPECT_EQ(curl.output, "ok");
    EXPECT_EQ(received.load(), payload.size());
}

// Opens a loopback connection and sends nothing; the caller closes the descriptor. connect returns
// once the kernel has completed the handshake, which can be before the server accepts, so callers
// that depend on the server's count have to wait for it.
int ConnectIdle(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

TEST_F(HttpServerTest, AFullServerClosesTheStalestConnectionToServeANewOne) {
    http::HttpServerConfig config;
    config.maxConnections = 2;
    // No head time-out ends either connection while the test runs, however slowly.
    config.headerTimeoutMs = 120000;
    StartServer(config);
    int stale = ConnectIdle(m_Server->GetPort());
    // The pause puts the two connections clearly apart in age, so that it is certain which one has
    // been without progress for longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int fresh = ConnectIdle(m_Server->GetPort());
    ASSERT_TRUE(::send(fresh, "GET", 3, MSG_NOSIGNAL) == 3);  // progress, but no whole head yet
    // Waits up to 60 s for both connections to be counted. Otherwise the next one might still find
    // a free place, and none would have to go.
    for (int i = 0; i < 6000 && m_Server->GetConnectionCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto started = Clock::now();
    EXPECT_NE(RawExchange(m_Server->GetPort(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 60000).find("hello"),
              std::string::npos);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    char byte;
    // This recv blocks until the server closes the connection; 0 or an error both mean that it is
    // gone.
    EXPECT_LE(::recv(stale, &byte, 1, 0), 0) << "the connection without progress for longest went";
    pollfd open{fresh, POLLIN, 0};
    // A closed connection would be readable at once, so no event means that it is open and has
    // been sent nothing.
    EXPECT_EQ(::poll(&open, 1, 0), 0) << "the one that made progress stays";
    ::close(stale);
    ::close(fresh);
}

TEST_F(HttpServerTest, AHeadMustBeCompleteWithinItsTimeOut) {
    http::HttpServerConfig config;
    config.headerTimeoutMs = 300;
    StartServer(config);
    // Silent from the start, and a head that trickles in: both go at the time-out.
    int silent = ConnectIdle(m_Server->GetPort());
    int trickle = ConnectIdle(m_Server->GetPort());
    auto started = Clock::now();
    // Eight steps of 100 ms last 800 ms, well past the limit of 300 ms. A byte in each step must
    // not extend the limit, which covers the whole head and not the gap between bytes.
    for (int i = 0; i < 8; ++i) {
        ::send(trickle, "X", 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    char byte;
    EXPECT_LE(::recv(silent, &byte, 1, MSG_DONTWAIT), 0);
    EXPECT_LE(::recv(trickle, &byte, 1, 0), 0);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    ::close(silent);
    ::close(trickle);
    // A kept-alive connection may wait longer than that for its next request.
    int kept = ConnectIdle(m_Server->GetPort());
    const std::string ask = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(kept, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
    char buffer[4096];
    EXPECT_GT(::recv(kept, buffer, sizeof buffer, 0), 0);
    // Twice the head time-out. If that limit also ran between requests, the second request below
    // would find the connection closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_EQ(::send(kept, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
    EXPECT_GT(::recv(kept, buffer, sizeof buffer, 0), 0);
    ::close(kept);
}

TEST_F(HttpServerTest, ClientReachesOnlyTheAddressItWasGiven) {
    StartServer();
    http::HttpClientRequest request;
    request.url = "http://localhost:" + std::to_string(m_Server->GetPort()) + "/";
    request.onlyAddress = "127.0.0.2";
    http::HttpClientResponse response;
    EXPECT_NE(http::HttpClient::Send(request, response), kResultSuccess);
    EXPECT_NE(response.error.find("another address"), std::string::npos) << response.error;
    EXPECT_EQ(m_Server->GetConnectionCount(), 0);
    // The same request with the matching address succeeds, so the refusal above came from the
    // address alone.
    request.onlyAddress = "127.0.0.1";
    ASSERT_EQ(http::HttpClient::Send(request, response), kResultSuccess) << response.error;
    EXPECT_EQ(response.body, "hello");
}

TEST_F(HttpServerTest, OnePeerGetsOnlyItsShareOfConnections) {
    http::HttpServerConfig config;
    config.maxConnectionsPerPeer = 2;
    StartServer(config);
    int first = ConnectIdle(m_Server->GetPort());
    int second = ConnectIdle(m_Server->GetPort());
    // Both connections must be counted before the third is opened, or the third could take one of
    // the two places. The wait is at most 1 s.
    for (int i = 0; i < 100 && m_Server->GetConnectionCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int third = ConnectIdle(m_Server->GetPort());
    pollfd closed{third, POLLIN, 0};
    // The kernel completes the third connect by itself, so the refusal can only show afterwards,
    // as an end of stream that makes the socket readable.
    ASSERT_EQ(::poll(&closed, 1, 2000), 1) << "the third connection is closed at once";
    char byte;
    EXPECT_LE(::recv(third, &byte, 1, 0), 0);
    EXPECT_EQ(m_Server->GetConnectionCount(), 2);
    ::close(third);
    ::close(first);
    // Gives the server time to notice that first was closed and to free its place; the request
    // below needs it, as second still holds the other.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NE(RawExchange(m_Server->GetPort(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n").find("hello"),
              std::string::npos);
    ::close(second);
}

// Makes thread creation fail for one connection and checks that the server drops it, logs it once,
// keeps its count right and serves the next.
TEST_F(HttpServerTest, AConnectionWithoutAThreadIsRefusedAndTheServerGoesOn) {
    StartServer();
    tsm::log::Capture capture("neptune");
    // Every thread made from now on asks for a stack no system can map, so the
    // connection's thread cannot be created; the accept thread exists already.
    pthread_attr_t saved;
    // The default attributes belong to the whole process, so they are saved here and put back
    // right after the one refused exchange.
    ASSERT_EQ(::pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    ::pthread_attr_init(&huge);
    // 2 to the power of 62 bytes passes as a value here, but is more than a process can address,
    // so the failure comes only when a thread is created.
    ASSERT_EQ(::pthread_attr_setstacksize(&huge, std::size_t{1} << 62), 0);
    ASSERT_EQ(::pthread_setattr_default_np(&huge), 0);
    const std::string refused = RawExchange(m_Server->GetPort(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(::pthread_setattr_default_np(&saved), 0);
    ::pthread_attr_destroy(&huge);
    ::pthread_attr_destroy(&saved);

    EXPECT_EQ(refused, "") << "closed without an answer";
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Refused a connection: no thread for it"), 1);
    EXPECT_TRUE(m_Server->IsRunning());
    // The refused connection must not stay in the count, or each such failure would use up a place
    // for good.
    EXPECT_EQ(m_Server->GetConnectionCount(), 0);
    EXPECT_NE(RawExchange(m_Server->GetPort(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n").find("hello"),
              std::string::npos);
}

TEST(SocketWaitTest, AReaderThatTricklesGetsTheTimeOutForEveryShareOfProgress) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Small buffers on both ends make the sender depend on the reader soon; large ones could hide
    // the slow pace by taking in much of the data.
    int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    std::atomic<bool> reading{true};
    // 512 bytes every 50 ms: always some progress, far less than 16 KiB a second.
    std::thread reader([&] {
        char buffer[512];
        while (reading && ::recv(pair[1], buffer, sizeof buffer, 0) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    const std::string data(4 * 1024 * 1024, 'x');
    auto started = Clock::now();
    // In the 1000 ms the reader takes about 20 times 512 bytes, some 10 KiB. That is progress, but
    // less than the 16 KiB named above, so SendAll must give up instead of starting its time-out
    // afresh with each byte.
    EXPECT_FALSE(net::SendAll(pair[0], data.data(), data.size(), -1, 1000));
    // The whole at the reader's pace would take some 400 s.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(60));
    reading = false;
    ::shutdown(pair[0], SHUT_RDWR);
    // The flag alone cannot wake a reader that is blocked in recv; the shutdown before this join
    // does, by ending the stream.
    reader.join();
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(HttpServerTest, StopEndsIdleConnectionsAtOnce) {
    // The idle connection's own time-outs are far beyond the bound below.
    http::HttpServerConfig config;
    config.headerTimeoutMs = 120000;
    StartServer(config);
    // This connection never sends a head, so within the test's bounds nothing but Stop can end it.
    int idle = ConnectIdle(m_Server->GetPort());
    EXPECT_NE(RawExchange(m_Server->GetPort(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n").find("hello"),
              std::string::npos);
    // Leaves the server time to settle with the idle connection open, so that Stop meets a thread
    // that is waiting on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto started = Clock::now();
    m_Server->Stop();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    char byte;
    // Stop must have closed the connection and not just left it behind; if it were still open,
    // this recv would block.
    EXPECT_LE(::recv(idle, &byte, 1, 0), 0);
    ::close(idle);
}

}  // namespace
}  // namespace tsm::test
