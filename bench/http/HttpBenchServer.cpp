// The server side of the HTTP benchmark: our HTTP server and device host on one
// port, serving a plain file (/file through sendfile, /file-copy through the
// stream loop) and a trivial SOAP action. Runs until stdin closes or SIGTERM.
//
//   bench_http_server <address> <port> <file>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/http/FileInputStream.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/DeviceHost.h"

namespace {

// Main blocks the stop signals, starts one BenchDevice, prints its service's control URL, then
// waits for a signal and stops the device. A GET arrives in ProcessHttpGetRequest, where the path
// alone picks the kind of stream, and the response takes the opened stream over. The SOAP side
// rests on this service description, whose one action returns the state variable that
// SetupServices fills in.
const char kScpd[] = R"(<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<actionList><action><name>GetSystemUpdateID</name><argumentList>
<argument><name>Id</name><direction>out</direction><relatedStateVariable>SystemUpdateID</relatedStateVariable></argument>
</argumentList></action></actionList>
<serviceStateTable><stateVariable sendEvents="yes"><name>SystemUpdateID</name><dataType>ui4</dataType></stateVariable>
</serviceStateTable></scpd>)";

// Hides the descriptor so that the body goes through the read-and-send loop.
class CopyingStream : public tsm::http::FileInputStream {
public:
    int GetSendfileDescriptor() override { return -1; }
};

class BenchDevice : public tsm::upnp::DeviceHost {
public:
    BenchDevice(const std::string& address, unsigned short port, std::string file)
        : DeviceHost("b3c4d5e6-0000-4000-8000-000000000001", "urn:schemas-upnp-org:device:MediaServer:1", "Bench",
                     address, port, true),
          m_File(std::move(file)) {}
    // Stops the host while m_File and this class's overrides still exist; by the time the base
    // destructor runs, both are gone. After a normal run this is the second Stop, following the
    // one in main.
    ~BenchDevice() override { Stop(); }

protected:
    int SetupServices() override {
        auto service =
            std::make_shared<tsm::upnp::Service>(this, "urn:schemas-upnp-org:service:ContentDirectory:1",
                                                 "urn:upnp-org:serviceId:ContentDirectory", "ContentDirectory");
        if (service->SetSCPDXML(kScpd) != tsm::kResultSuccess) return tsm::kResultFailure;
        // The name must match the stateVariable in kScpd, to which the action's out argument Id is
        // tied.
        service->SetStateVariable("SystemUpdateID", "1");
        return AddService(service);
    }

    int ProcessHttpGetRequest(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext&,
                              tsm::http::HttpResponse& response) override {
        std::unique_ptr<tsm::http::FileInputStream> stream;
        if (request.GetPath() == "/file")
            stream = std::make_unique<tsm::http::FileInputStream>();
        else if (request.GetPath() == "/file-copy")
            stream = std::make_unique<CopyingStream>();
        else
            return tsm::kResultNoSuchItem;
        // Each request opens a stream of its own, so parallel downloads share no read position.
        int result = stream->Open(m_File);
        if (result != tsm::kResultSuccess) return result;
        response.SetContentType("application/octet-stream");
        response.SetBodyStream(std::move(stream), true);
        return tsm::kResultSuccess;
    }

private:
    std::string m_File;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <address> <port> <file>\n", argv[0]);
        return 2;
    }
    tsm::log::LogManager::Instance().Configure("plist:.level=WARNING;");
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before Start, because new threads inherit the mask; a thread with the signal
    // unblocked could take it, and the default action would end the process without Stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // The cast keeps the low 16 bits, so 70000 becomes port 4464; text that is no number gives 0.
    BenchDevice device(argv[1], static_cast<unsigned short>(std::atoi(argv[2])), argv[3]);
    if (device.Start(nullptr) != tsm::kResultSuccess) return 1;
    std::printf("control %s\n", device.GetServices().front()->GetControlURL().c_str());
    // Into a pipe stdout is fully buffered, so without the flush a reader would not see the URL
    // while the server runs.
    std::fflush(stdout);
    int received = 0;
    // A signal that came during the start is still pending and ends this wait at once.
    sigwait(&signals, &received);
    device.Stop();
    return 0;
}
