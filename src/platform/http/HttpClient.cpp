/*
 * Carries out one blocking HTTP transfer per call with libcurl's easy interface. Both public
 * methods lead to Perform, where a descriptor of -1 means that the body is collected in memory.
 * Perform gets its function table from Curl(), which loads the library on first use, then sets the
 * options and starts the transfer. While that runs, libcurl calls the callbacks here, which share
 * one Transfer record with Perform. Afterwards Perform turns libcurl's code and the flags in that
 * record into a result code.
 */
#include "platform/http/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/http/HttpResult.h"
#include "platform/http/HttpUrl.h"
#include "platform/os/LibraryTreeLoad.h"

namespace tsm::http {

namespace {

// The state of one transfer, reached by the callbacks through their user pointer. It lives on
// Perform's stack, which is enough because the callbacks run while easy_perform does.
struct Transfer {
    HttpClientResponse* response;
    std::size_t maxBytes;
    std::size_t received = 0;
    int fd = -1;
    bool overflow = false;
    bool writeFailed = false;
    const std::atomic<bool>* abort = nullptr;
    bool restricted = false;
    unsigned onlyAddress = 0;  // host order
    bool refusedAddress = false;
};

// libcurl calls this for each socket it needs, after the host name has been resolved, so the check
// sees the numeric address about to be connected to. That covers redirects too. With a restriction
// set, IPv6 addresses are refused outright.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->restricted && purpose == CURLSOCKTYPE_IPCXN) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        if (address->family != AF_INET || ntohl(in->sin_addr.s_addr) != transfer->onlyAddress) {
            transfer->refusedAddress = true;
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype, address->protocol);
}

// Returning anything but the byte count makes libcurl abort. The cap is tested before a block is
// stored, so with a cap of 1000 and 900 received, a block of 200 is refused whole and the first
// 900 bytes stay where they were put.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer->received + bytes > transfer->maxBytes) {
        transfer->overflow = true;
        return 0;  // makes libcurl stop with a write error
    }
    transfer->received += bytes;
    if (transfer->fd >= 0) {
        std::size_t done = 0;
        while (done < bytes) {
            // A write may take fewer bytes than offered, so the loop goes on from where it
            // stopped; an interrupted call is simply repeated.
            ssize_t n = ::write(transfer->fd, data + done, bytes - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                transfer->writeFailed = true;
                return 0;
            }
            done += static_cast<std::size_t>(n);
        }
    } else {
        transfer->response->body.append(data, bytes);
    }
    return bytes;
}

// Gets one header line per call, without a terminating zero, hence the copy by length. The blank
// line that ends the header has no colon and so adds nothing.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new status line: a redirect or 100 Continue came first; keep the last response's fields only.
        transfer->response->headers.Clear();
        return bytes;
    }
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0) {
        // Blanks after the colon are skipped; a field with nothing else after it is kept with an
        // empty value.
        std::size_t start = line.find_first_not_of(" \t", colon + 1);
        transfer->response->headers.Add(line.substr(0, colon),
                                        start == std::string::npos ? std::string() : line.substr(start));
    }
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which Perform reports as
    // kResultTerminated.
    return transfer->abort && transfer->abort->load() ? 1 : 0;
}

// libcurl with the TLS, name and compression libraries it needs is a large share
// of a program's start, so it is opened by the first transfer, typed from its
// header. Its file name holds the library's interface generation.
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The function type is deduced from the table member, which takes it from libcurl's own header, so
// the cast from dlsym's untyped pointer follows the declaration.
template <class Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// The library, opened and initialised once; null when it cannot be used.
const CurlLibrary* Curl() {
    // The language runs a static initialiser once even when several threads arrive together. A
    // null outcome is remembered as well, so a failed load is not tried again during the process.
    static const CurlLibrary* curl = []() -> const CurlLibrary* {
        void* library = tsm::os::OpenLibraryTree(kCurlLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!library) return nullptr;
        static CurlLibrary functions;
        if (!Resolve(library, "curl_global_init", functions.global_init) ||
            !Resolve(library, "curl_easy_init", functions.easy_init) ||
            !Resolve(library, "curl_easy_setopt", functions.easy_setopt) ||
            !Resolve(library, "curl_easy_perform", functions.easy_perform) ||
            !Resolve(library, "curl_easy_getinfo", functions.easy_getinfo) ||
            !Resolve(library, "curl_easy_strerror", functions.easy_strerror) ||
            !Resolve(library, "curl_easy_cleanup", functions.easy_cleanup) ||
            !Resolve(library, "curl_slist_append", functions.slist_append) ||
            !Resolve(library, "curl_slist_free_all", functions.slist_free_all))
            return nullptr;
        // Global initialisation has to come before any easy handle is made; doing it inside the
        // static initialiser guarantees that order.
        if (functions.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &functions;
    }();
    return curl;
}

// The deleters may use Curl() without a null check: a handle or list exists only after Perform has
// got the table, and unique_ptr does not call a deleter for null.
struct CurlDeleter {
    void operator()(CURL* curl) const { Curl()->easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};

int Perform(const HttpClientRequest& request, HttpClientResponse& response, int fd, const std::atomic<bool>* abort) {
    // Clears what an earlier request left in the caller's object, so that even an early return
    // shows only this request's outcome.
    response = HttpClientResponse();
    const CurlLibrary* api = Curl();
    if (!api) {
        response.error = std::string("unable to load ") + kCurlLibrary;
        return kResultFailure;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init());
    if (!curl) {
        response.error = "unable to create a transfer";
        return kResultFailure;
    }
    CURL* c = curl.get();
    Transfer transfer{&response, request.maxResponseBytes};
    transfer.fd = fd;
    transfer.abort = abort;
    if (!request.onlyAddress.empty()) {
        transfer.restricted = true;
        // An address that cannot be parsed ends the request here instead of letting it go out
        // unrestricted.
        if (!ParseIPv4(request.onlyAddress, transfer.onlyAddress)) {
            response.error = "no address to connect to";
            return kResultFailure;
        }
    }

    const char* protocols = request.allowHttps ? "http,https" : "http";
    api->easy_setopt(c, CURLOPT_URL, request.url.c_str());
    api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // With maxRedirects at 0 a redirect is not followed: a 302 comes back as an ordinary
    // successful response with its status and fields.
    api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    // easy_setopt is variadic and converts nothing, so numeric arguments must already have the
    // type libcurl reads: long here, curl_off_t for the _LARGE options.
    api->easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
    api->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    api->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Stops early when the announced length is over the cap; OnBody catches a body whose length
    // was not announced.
    api->easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
    api->easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    api->easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    api->easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    api->easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    api->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    api->easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    api->easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    api->easy_setopt(c, CURLOPT_OPENSOCKETDATA, &transfer);
    // libcurl calls the progress function only when this option is 0, so without an abort flag it
    // is left off.
    api->easy_setopt(c, CURLOPT_NOPROGRESS, abort ? 0L : 1L);
    if (!request.userAgent.empty()) api->easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto append = [&headers, api](const std::string& line) {
        // slist_append returns the head of the list, usually the one it was given, or null on
        // failure with the old list intact. Ownership is released before the reset because
        // resetting to the same pointer would free the list just extended.
        curl_slist* list = api->slist_append(headers.get(), line.c_str());
        if (list) {
            headers.release();
            headers.reset(list);
        }
    };
    for (const auto& field : request.headers.Fields()) {
        // A field holding CR, LF or NUL is left out, and the rest of the request is still sent.
        if (!IsSafeHeaderText(field.name) || !IsSafeHeaderText(field.value)) continue;
        // "Name;" is libcurl's way of sending a field with an empty value.
        append(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    append("Expect:");  // peers on the local network rarely know 100-continue

    const std::string& method = request.method;
    if (method == "HEAD") {
        api->easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && request.body.empty()) {
        api->easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        if (!request.body.empty() || method == "POST") {
            // libcurl keeps this pointer without copying the bytes, so request.body must stay
            // unchanged until easy_perform returns. The separate size lets the body contain zero
            // bytes.
            api->easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
            api->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // A name with nothing after the colon removes the form content type that libcurl would
            // otherwise add by itself.
            if (!request.headers.Has("Content-Type")) append("Content-Type:");
        }
        // Changes only the method word. NOTIFY with a body is thus sent the way a POST is, and
        // SUBSCRIBE without one the way a GET is.
        if (method != "POST") api->easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // Set after the last append, since the first append is what creates the head of the list.
    api->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    CURLcode code = api->easy_perform(c);
    long status = 0;
    api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Stays 0 when no response arrived. A status such as 404 still counts as success, because the
    // transfer itself worked.
    response.statusCode = static_cast<int>(status);
    if (code == CURLE_OK) return kResultSuccess;
    response.error = transfer.refusedAddress ? "refused a connection to another address than " + request.onlyAddress
                                             : std::string(api->easy_strerror(code));
    // The overflow flag is needed because libcurl reports a body stopped by OnBody as a mere write
    // error.
    if (transfer.overflow || code == CURLE_FILESIZE_EXCEEDED) return kResultOutOfRange;
    if (code == CURLE_OPERATION_TIMEDOUT) return kResultTimeout;
    if (code == CURLE_ABORTED_BY_CALLBACK) return kResultTerminated;
    return kResultFailure;
}

}  // namespace

int HttpClient::Send(const HttpClientRequest& request, HttpClientResponse& response, const std::atomic<bool>* abort) {
    return Perform(request, response, -1, abort);
}

int HttpClient::SendToFile(const HttpClientRequest& request, HttpClientResponse& response, int fd,
                           const std::atomic<bool>* abort) {
    return Perform(request, response, fd, abort);
}

}  // namespace tsm::http
