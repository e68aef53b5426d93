#pragma once
// SOAP envelopes of UPnP control: requests, answers and faults, read with the
// XML layer's limits and written by hand (the shapes are fixed).

#include <string>
#include <utility>
#include <vector>

namespace tsm::upnp {

class Action;

struct SoapRequest {
    std::string actionName;
    std::string serviceType;  // the namespace of the action element
    std::vector<std::pair<std::string, std::string>> arguments;
};

// "\"urn:...:service:X:1#Name\"" -> type and name; false when there is no '#'.
bool ParseSoapActionHeader(const std::string& header, std::string& serviceType, std::string& actionName);

bool ParseSoapRequest(const std::string& body, SoapRequest& request, std::string& error);
std::string BuildSoapResponse(const Action& action, const std::string& serviceType);
std::string BuildSoapFault(int code, const std::string& description);

std::string BuildSoapRequest(const Action& action, const std::string& serviceType);
// Fills the action's out arguments from an answer, or its error from a fault.
// kResultSuccess for an answer, kResultFailure for a fault or an unreadable body.
int ParseSoapResponse(const std::string& body, Action& action);

}  // namespace tsm::upnp
