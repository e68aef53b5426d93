// Everything a peer on the network sends the UPnP layer in text: SSDP datagrams,
// SOAP envelopes and SOAPACTION fields, device descriptions, SCPDs, event
// property sets with LastChange documents, and GENA TIMEOUT fields. The first
// byte chooses the reader; the rest is the message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/Action.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/DeviceDescription.h"
#include "platform/upnp/GenaEvent.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/Soap.h"
#include "platform/upnp/SsdpMessage.h"

using namespace tsm::upnp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
        case 0: {
            SsdpMessage message;
            if (message.Parse(text)) (void)message.Get("LOCATION");
            break;
        }
        case 1: {
            SoapRequest request;
            std::string error, type, name;
            ParseSoapRequest(text, request, error);
            ParseSoapActionHeader(text, type, name);
            break;
        }
        case 2: {
            std::shared_ptr<DeviceData> root;
            ParseDeviceDescription(text, "http://192.168.0.2:5000/description.xml", root);
            break;
        }
        case 3: {
            Service service(nullptr, "urn:schemas-upnp-org:service:AVTransport:1", "id", "AVTransport");
            if (service.SetSCPDXML(text) == 0 && !service.GetActionDescs().empty()) {
                Action action(service.GetActionDescs().front(), &service);
                ParseSoapResponse(text, action);
            }
            break;
        }
        case 4: {
            std::vector<StateVariable> variables;
            if (ParsePropertySet(text, variables)) {
                for (const StateVariable& variable : variables) {
                    std::vector<StateVariable> unpacked;
                    UnpackLastChange(variable.value, unpacked);
                }
            }
            std::vector<StateVariable> direct;
            UnpackLastChange(text, direct);
            break;
        }
        default:
            ParseGenaTimeout(text, 1800, 86400);
            break;
    }
    return 0;
}
