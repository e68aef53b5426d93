/*
 * Stands in for real UPnP devices by answering actions with canned or lightly computed replies.
 * Each device describes itself in its constructor, builds its services from the SCPD texts below
 * in SetupServices, and handles calls by action name in OnAction. Names without a branch are
 * mostly handed to the parent class. State that clients can see lives in the services' state
 * variables, so a service has to be added before the helpers that look it up by type can write to
 * it. Public atomic counters and the last recorded call let a test check what arrived.
 */
#include "ToyDevices.h"

#include "platform/upnp/Action.h"

namespace tsm::test {

// The action and argument names here are the strings that OnAction compares and fills in, so a
// rename has to be made in both places. SystemUpdateID and ContainerUpdateIDs are the variables
// marked for events. X_Refuse is a made-up action that exists to be answered with an error.
const char kToyContentDirectoryScpd[] = R"(<?xml version="1.0" encoding="utf-8"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0">
  <specVersion><major>1</major><minor>0</minor></specVersion>
  <actionList>
    <action><name>Browse</name><argumentList>
      <argument><name>ObjectID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_ObjectID</relatedStateVariable></argument>
      <argument><name>BrowseFlag</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_BrowseFlag</relatedStateVariable></argument>
      <argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>
      <argument><name>UpdateID</name><direction>out</direction><relatedStateVariable>SystemUpdateID</relatedStateVariable></argument>
    </argumentList></action>
    <action><name>GetSystemUpdateID</name><argumentList>
      <argument><name>Id</name><direction>out</direction><relatedStateVariable>SystemUpdateID</relatedStateVariable></argument>
    </argumentList></action>
    <action><name>X_Refuse</name><argumentList>
      <argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>
    </argumentList></action>
  </actionList>
  <serviceStateTable>
    <stateVariable sendEvents="no"><name>A_ARG_TYPE_ObjectID</name><dataType>string</dataType></stateVariable>
    <stateVariable sendEvents="no"><name>A_ARG_TYPE_BrowseFlag</name><dataType>string</dataType>
      <allowedValueList><allowedValue>BrowseMetadata</allowedValue><allowedValue>BrowseDirectChildren</allowedValue></allowedValueList></stateVariable>
    <stateVariable sendEvents="no"><name>A_ARG_TYPE_Result</name><dataType>string</dataType></stateVariable>
    <stateVariable sendEvents="yes"><name>SystemUpdateID</name><dataType>ui4</dataType></stateVariable>
    <stateVariable sendEvents="yes"><name>ContainerUpdateIDs</name><dataType>string</dataType></stateVariable>
  </serviceStateTable>
</scpd>
)";

// Only LastChange is marked for events. TransportState and CurrentTransportActions are plain
// variables, so a subscriber learns of a change to them through the XML that SetTransport writes
// into LastChange.
const char kToyAvTransportScpd[] = R"(<?xml version="1.0" encoding="utf-8"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0">
  <specVersion><major>1</major><minor>0</minor></specVersion>
  <actionList>
    <action><name>Play</name><argumentList>
      <argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
      <argument><name>Speed</name><direction>in</direction><relatedStateVariable>TransportPlaySpeed</relatedStateVariable></argument>
    </argumentList></action>
    <action><name>GetCurrentTransportActions</name><argumentList>
      <argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
      <argument><name>Actions</name><direction>out</direction><relatedStateVariable>CurrentTransportActions</relatedStateVariable></argument>
    </argumentList></action>
  </actionList>
  <serviceStateTable>
    <stateVariable sendEvents="no"><name>A_ARG_TYPE_InstanceID</name><dataType>ui4</dataType></stateVariable>
    <stateVariable sendEvents="no"><name>TransportPlaySpeed</name><dataType>string</dataType></stateVariable>
    <stateVariable sendEvents="no"><name>TransportState</name><dataType>string</dataType></stateVariable>
    <stateVariable sendEvents="no"><name>CurrentTransportActions</name><dataType>string</dataType></stateVariable>
    <stateVariable sendEvents="yes"><name>LastChange</name><dataType>string</dataType></stateVariable>
  </serviceStateTable>
</scpd>
)";

namespace {

// Used by both the media server, which fills in SourceProtocolInfo, and the AV renderer, which
// fills in SinkProtocolInfo. Neither sets the other variable.
const char kConnectionManagerScpd[] = R"(<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<actionList><action><name>GetProtocolInfo</name><argumentList>
<argument><name>Source</name><direction>out</direction><relatedStateVariable>SourceProtocolInfo</relatedStateVariable></argument>
<argument><name>Sink</name><direction>out</direction><relatedStateVariable>SinkProtocolInfo</relatedStateVariable></argument>
</argumentList></action></actionList>
<serviceStateTable>
<stateVariable sendEvents="yes"><name>SourceProtocolInfo</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="yes"><name>SinkProtocolInfo</name><dataType>string</dataType></stateVariable>
</serviceStateTable></scpd>)";

// Builds a service and loads its SCPD in one step. The result is null when the SCPD is refused, so
// callers test it before setting variables or adding it. The service is not yet attached to the
// device's list: each SetupServices does that with AddService.
std::shared_ptr<upnp::Service> MakeService(upnp::DeviceData* device, const char* type, const char* id, const char* name,
                                           const char* scpd) {
    auto service = std::make_shared<upnp::Service>(device, type, id, name);
    if (service->SetSCPDXML(scpd) != kResultSuccess) return nullptr;
    return service;
}

}  // namespace

// Sets only descriptive fields. The services and icons come later, from the SetupServices and
// SetupIcons overrides.
ToyMediaServer::ToyMediaServer(const std::string& uuid, const std::string& address)
    : DeviceHost(uuid, "urn:schemas-upnp-org:device:MediaServer:1", "Toy Media Server", address) {
    SetManufacturer("Toy Maker");
    SetModelName("Toy Server");
    SetDlnaDocs({"DMS-1.50"});
}

// Both services are built and checked before either is added, so a refused SCPD makes setup fail
// without leaving one of the two behind.
int ToyMediaServer::SetupServices() {
    auto directory =
        MakeService(this, "urn:schemas-upnp-org:service:ContentDirectory:1", "urn:upnp-org:serviceId:ContentDirectory",
                    "ContentDirectory", kToyContentDirectoryScpd);
    auto connections =
        MakeService(this, "urn:schemas-upnp-org:service:ConnectionManager:1",
                    "urn:upnp-org:serviceId:ConnectionManager", "ConnectionManager", kConnectionManagerScpd);
    if (!directory || !connections) return kResultFailure;
    // Browse reports this variable as its UpdateID, so a fresh server answers "0" until a test
    // sets something else.
    directory->SetStateVariable("SystemUpdateID", "0");
    // The two variables given a rate are the two that the ContentDirectory SCPD marks with
    // sendEvents="yes". ContainerUpdateIDs gets a rate but no starting value.
    directory->SetStateVariableRate("SystemUpdateID", 2000);
    directory->SetStateVariableRate("ContainerUpdateIDs", 2000);
    connections->SetStateVariable("SourceProtocolInfo", "http-get:*:video/mpeg:*");
    AddService(directory);
    AddService(connections);
    return kResultSuccess;
}

// The check for existing icons makes a repeated call harmless: without it each further call would
// add the same two icons again.
int ToyMediaServer::SetupIcons() {
    if (!GetIcons().empty()) return kResultSuccess;
    // The length is given by hand: 8 bytes of PNG signature plus 5 letters make 13. A longer or
    // shorter word needs a new count, since too large a number would read past the literal. The
    // data is no decodable picture, but the different words show which of the two icons was
    // served.
    AddIcon({"image/png", 48, 48, 24, "/icon/48x48.png"}, std::string("\x89PNG\r\n\x1a\nsmall", 13));
    AddIcon({"image/png", 120, 120, 24, "/icon/120x120.png"}, std::string("\x89PNG\r\n\x1a\nlarge", 13));
    return kResultSuccess;
}

// Answers Browse and X_Refuse here and leaves other names to DeviceHost. Subclasses that handle an
// action themselves return before reaching this method, so such calls do not show in the actions
// counter.
int ToyMediaServer::OnAction(upnp::Action& action, const http::HttpRequest& request,
                             const http::HttpRequestContext& context) {
    // Counted before the name is looked at, so refused, faulted and inherited actions are
    // included.
    ++actions;
    if (action.GetName() == "Browse") {
        // Anything but the two exact spellings is refused, an empty flag included. For example,
        // "browsemetadata" differs in case from both and gets error 402.
        if (action.GetArgumentValue("BrowseFlag") != "BrowseMetadata" &&
            action.GetArgumentValue("BrowseFlag") != "BrowseDirectChildren") {
            action.SetError(402, "Invalid Args");
            return kResultFailure;
        }
        std::string id;
        // Read at the time of the call, so UpdateID follows whatever a test has last written to
        // SystemUpdateID.
        action.GetService()->GetStateVariableValue("SystemUpdateID", id);
        // Echoes the ObjectID so that a test can see its argument arrive: "0" gives "<DIDL-Lite>0
        // & more</DIDL-Lite>". The angle brackets and the bare ampersand reach the client
        // unchanged only if the SOAP answer escapes them.
        action.SetArgumentValue("Result", "<DIDL-Lite>" + action.GetArgumentValue("ObjectID") + " & more</DIDL-Lite>");
        action.SetArgumentValue("UpdateID", id);
        return kResultSuccess;
    }
    if (action.GetName() == "X_Refuse") {
        // Success with an error set: answered as a fault with HTTP 200.
        action.SetError(401, "No Such Action.");
        return kResultSuccess;
    }
    // GetSystemUpdateID and GetProtocolInfo are declared in the SCPDs but have no branch above, so
    // their answers come from the base class.
    return DeviceHost::OnAction(action, request, context);
}

ToyRenderer::ToyRenderer(const std::string& uuid, const std::string& address)
    : DeviceHost(uuid, "urn:schemas-upnp-org:device:MediaRenderer:1", "Toy Renderer", address) {
    SetManufacturer("Toy Maker");
    SetModelName("Toy Renderer");
}

// Offers AVTransport alone, and starts in STOPPED with Play as the one possible action.
int ToyRenderer::SetupServices() {
    auto transport = MakeService(this, "urn:schemas-upnp-org:service:AVTransport:1",
                                 "urn:upnp-org:serviceId:AVTransport", "AVTransport", kToyAvTransportScpd);
    if (!transport) return kResultFailure;
    AddService(transport);
    // Has to follow AddService, because SetTransport finds the service by its type among those
    // already added.
    SetTransport("STOPPED", "Play");
    return kResultSuccess;
}

// Writes the two plain variables first and the evented LastChange last, so that both already hold
// the new values when the change is announced. The arguments are pasted into the XML without
// escaping, so they must not contain markup characters or quotes. With "PLAYING" and "Pause,Stop"
// the event holds TransportState val="PLAYING" and CurrentTransportActions val="Pause,Stop". It
// can be called only once SetupServices has added the service.
void ToyRenderer::SetTransport(const std::string& state, const std::string& actions) {
    upnp::Service* service = AvTransport();
    service->SetStateVariable("TransportState", state);
    service->SetStateVariable("CurrentTransportActions", actions);
    service->SetStateVariable("LastChange",
                              "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\"><InstanceID val=\"0\">"
                              "<TransportState val=\"" +
                                  state + "\"/><CurrentTransportActions val=\"" + actions +
                                  "\"/></InstanceID></Event>");
}

int ToyRenderer::OnAction(upnp::Action& action, const http::HttpRequest& request,
                          const http::HttpRequestContext& context) {
    // Every Play is counted and announced, even when the device is already playing. InstanceID and
    // Speed are not looked at.
    if (action.GetName() == "Play") {
        ++plays;
        SetTransport("PLAYING", "Pause,Stop");
        return kResultSuccess;
    }
    if (action.GetName() == "GetCurrentTransportActions") {
        std::string actions;
        // Returns what SetTransport last stored: "Play" after setup, "Pause,Stop" after a Play
        // action, or whatever a test has set.
        action.GetService()->GetStateVariableValue("CurrentTransportActions", actions);
        action.SetArgumentValue("Actions", actions);
        return kResultSuccess;
    }
    return DeviceHost::OnAction(action, request, context);
}

}  // namespace tsm::test

namespace tsm::test {

namespace {

// A fuller AVTransport for ToyAVRenderer. It declares no TransportState variable, so the state
// appears only inside LastChange, which is the one variable marked for events.
const char kToyAVTransportFullScpd[] = R"(<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<actionList>
<action><name>SetAVTransportURI</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
<argument><name>CurrentURI</name><direction>in</direction><relatedStateVariable>AVTransportURI</relatedStateVariable></argument>
<argument><name>CurrentURIMetaData</name><direction>in</direction><relatedStateVariable>AVTransportURIMetaData</relatedStateVariable></argument>
</argumentList></action>
<action><name>Play</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
<argument><name>Speed</name><direction>in</direction><relatedStateVariable>TransportPlaySpeed</relatedStateVariable></argument>
</argumentList></action>
<action><name>Pause</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
</argumentList></action>
<action><name>Stop</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
</argumentList></action>
<action><name>Seek</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
<argument><name>Unit</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_SeekMode</relatedStateVariable></argument>
<argument><name>Target</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_SeekTarget</relatedStateVariable></argument>
</argumentList></action>
<action><name>GetCurrentTransportActions</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
<argument><name>Actions</name><direction>out</direction><relatedStateVariable>CurrentTransportActions</relatedStateVariable></argument>
</argumentList></action>
</actionList>
<serviceStateTable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_InstanceID</name><dataType>ui4</dataType></stateVariable>
<stateVariable sendEvents="no"><name>AVTransportURI</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>AVTransportURIMetaData</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>TransportPlaySpeed</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_SeekMode</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_SeekTarget</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>CurrentTransportActions</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="yes"><name>LastChange</name><dataType>string</dataType></stateVariable>
</serviceStateTable></scpd>)";

// Builds the RenderingControl SCPD in two variants. SetMute is offered in both; what changes is
// the variable behind DesiredMute, which is "Mute" when the flag is true and "A_ARG_TYPE_Mute"
// otherwise. The name is inserted twice, in the argument and in the state table, and the two must
// agree because an argument has to refer to a declared variable.
std::string RenderingControlScpd(bool mute) {
    return std::string(R"(<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<actionList><action><name>SetMute</name><argumentList>
<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>
<argument><name>Channel</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Channel</relatedStateVariable></argument>
<argument><name>DesiredMute</name><direction>in</direction><relatedStateVariable>)") +
           (mute ? "Mute" : "A_ARG_TYPE_Mute") + R"(</relatedStateVariable></argument>
</argumentList></action></actionList>
<serviceStateTable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_InstanceID</name><dataType>ui4</dataType></stateVariable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_Channel</name><dataType>string</dataType></stateVariable>
<stateVariable sendEvents="no"><name>)" +
           (mute ? "Mute" : "A_ARG_TYPE_Mute") + R"(</name><dataType>boolean</dataType></stateVariable>
<stateVariable sendEvents="yes"><name>LastChange</name><dataType>string</dataType></stateVariable>
</serviceStateTable></scpd>)";
}

}  // namespace

// The base class is initialised before m_Options, so friendlyName is read while options is still
// whole. After the move the body has to use m_Options, as it does for the model name.
ToyAVRenderer::ToyAVRenderer(const std::string& uuid, const std::string& address, ToyAVRendererOptions options)
    : DeviceHost(uuid, "urn:schemas-upnp-org:device:MediaRenderer:1", options.friendlyName, address),
      m_Options(std::move(options)) {
    SetManufacturer("Toy Maker");
    SetModelName(m_Options.modelName);
}

// ConnectionManager and RenderingControl are added for every set of options, AVTransport only when
// the transport option is on. If its SCPD were refused, setup would fail with the first two
// services already added.
int ToyAVRenderer::SetupServices() {
    auto connections =
        MakeService(this, "urn:schemas-upnp-org:service:ConnectionManager:1",
                    "urn:upnp-org:serviceId:ConnectionManager", "ConnectionManager", kConnectionManagerScpd);
    const std::string rcScpd = RenderingControlScpd(m_Options.mute);
    auto rendering = MakeService(this, "urn:schemas-upnp-org:service:RenderingControl:1",
                                 "urn:upnp-org:serviceId:RenderingControl", "RenderingControl", rcScpd.c_str());
    if (!connections || !rendering) return kResultFailure;
    // The sinks text is what a controller reads to learn which formats this renderer accepts.
    connections->SetStateVariable("SinkProtocolInfo", m_Options.sinks);
    AddService(connections);
    AddService(rendering);
    if (m_Options.transport) {
        auto transport = MakeService(this, "urn:schemas-upnp-org:service:AVTransport:1",
                                     "urn:upnp-org:serviceId:AVTransport", "AVTransport", kToyAVTransportFullScpd);
        if (!transport) return kResultFailure;
        AddService(transport);
        // Comes after AddService, since EventTransport looks the service up by type. Without the
        // transport option there is nothing to find, so the call stays inside this branch.
        EventTransport("NO_MEDIA_PRESENT");
    }
    return kResultSuccess;
}

// Announces a new transport state through LastChange, which carries the state but not the possible
// actions. The CurrentTransportActions variable is set to "Play,Stop" whatever the state. It is
// separate from m_TransportActions, the text that GetCurrentTransportActions answers with. The
// AVTransport service must already be added.
void ToyAVRenderer::EventTransport(const std::string& state) {
    upnp::Service* service = FindServiceByType("urn:schemas-upnp-org:service:AVTransport:1");
    service->SetStateVariable("CurrentTransportActions", "Play,Stop");
    service->SetStateVariable("LastChange",
                              "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\"><InstanceID "
                              "val=\"0\"><TransportState val=\"" +
                                  state + "\"/></InstanceID></Event>");
}

// Having no icon is a normal outcome: with empty icon bytes nothing is added and setup still
// succeeds. The check on GetIcons keeps a second call from adding the icon twice.
int ToyAVRenderer::SetupIcons() {
    if (GetIcons().empty() && !m_Options.icon.empty()) AddIcon({"image/png", 64, 64, 24, "/icon.png"}, m_Options.icon);
    return kResultSuccess;
}

// Changes only what the next GetCurrentTransportActions returns. No state variable is touched, so
// subscribers get no event.
void ToyAVRenderer::SetTransportActions(const std::string& actions) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_TransportActions = actions;
}

// Returns a copy made under the lock, so the text stays valid while further actions arrive. It is
// empty before the first action.
std::string ToyAVRenderer::LastCall() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_LastCall;
}

// Records the call first and acts on it afterwards, so actions without any effect can also be
// checked through LastCall and calls.
int ToyAVRenderer::OnAction(upnp::Action& action, const http::HttpRequest& request,
                            const http::HttpRequestContext& context) {
    // Only input arguments are written, each followed by a comma, the last one too. A Play with
    // InstanceID 0 and Speed 1 becomes "Play:InstanceID=0,Speed=1,", and an action without inputs
    // is just its name and a colon.
    std::string call = action.GetName() + ":";
    for (const auto& argument : action.GetArguments()) {
        if (!argument.out) call += argument.name + "=" + argument.value + ",";
    }
    {
        // The inner block releases the lock before the branches below. GetCurrentTransportActions
        // locks the same mutex again, and std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_LastCall = call;
    }
    // Raised after the text is stored, so a test that sees the new count finds this call, or a
    // later one, in LastCall. The event and the answer follow afterwards, so the count does not
    // prove that they are done.
    ++calls;
    // SetAVTransportURI and Seek match no branch: they are recorded and succeed without changing
    // any state. Play is accepted without a URI having been set.
    const std::string& name = action.GetName();
    if (name == "Play")
        EventTransport("PLAYING");
    else if (name == "Pause")
        EventTransport("PAUSED_PLAYBACK");
    else if (name == "Stop")
        EventTransport("STOPPED");
    else if (name == "SetMute") {
        // The event names the Master channel whatever Channel the caller sent, and copies
        // DesiredMute as it came: "1" gives val="1". It is sent the same way whether or not the
        // SCPD declares a Mute variable.
        action.GetService()->SetStateVariable(
            "LastChange",
            "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/RCS/\"><InstanceID val=\"0\"><Mute "
            "channel=\"Master\" val=\"" +
                action.GetArgumentValue("DesiredMute") + "\"/></InstanceID></Event>");
    } else if (name == "GetCurrentTransportActions") {
        // Guards against SetTransportActions replacing the string while it is being copied.
        std::lock_guard<std::mutex> lock(m_Lock);
        action.SetArgumentValue("Actions", m_TransportActions);
    }
    // The base class supplies this answer, though the call has already been recorded and counted.
    // Any other name, even an unknown one, succeeds.
    if (name == "GetProtocolInfo") return DeviceHost::OnAction(action, request, context);
    return kResultSuccess;
}

// Browse returns the stored text whatever ObjectID or BrowseFlag was sent, so the flag check of
// ToyMediaServer does not apply. UpdateID is a constant "1" and does not follow SystemUpdateID.
// These calls leave the inherited actions counter alone.
int ToyDidlServer::OnAction(upnp::Action& action, const http::HttpRequest& request,
                            const http::HttpRequestContext& context) {
    if (action.GetName() != "Browse") return ToyMediaServer::OnAction(action, request, context);
    action.SetArgumentValue("Result", m_Didl);
    action.SetArgumentValue("UpdateID", "1");
    return kResultSuccess;
}

namespace {

// Only the answers: whoever asks is answered yes.
const char kRegistrarScpd[] = R"(<?xml version="1.0"?>
<scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major><minor>0</minor></specVersion>
<actionList>
<action><name>IsAuthorized</name><argumentList>
<argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>
</argumentList></action>
<action><name>IsValidated</name><argumentList>
<argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>
</argumentList></action>
</actionList>
<serviceStateTable>
<stateVariable sendEvents="no"><name>A_ARG_TYPE_Result</name><dataType>int</dataType></stateVariable>
</serviceStateTable></scpd>)";

}  // namespace

// Lets the parent add ContentDirectory and ConnectionManager first and passes its failure on
// unchanged. The registrar comes as a third service, so a failure there leaves the first two in
// place.
int ToyRegistrarServer::SetupServices() {
    int result = ToyMediaServer::SetupServices();
    if (result != kResultSuccess) return result;
    auto registrar = MakeService(this, "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:1",
                                 "urn:microsoft.com:serviceId:X_MS_MediaReceiverRegistrar",
                                 "X_MS_MediaReceiverRegistrar", kRegistrarScpd);
    if (!registrar) return kResultFailure;
    return AddService(registrar);
}

// Each question has its own counter, and neither raises the inherited actions counter, because
// only the last branch reaches the parent.
int ToyRegistrarServer::OnAction(upnp::Action& action, const http::HttpRequest& request,
                                 const http::HttpRequestContext& context) {
    if (action.GetName() == "IsAuthorized")
        ++authorized;
    else if (action.GetName() == "IsValidated")
        ++validated;
    else
        return ToyMediaServer::OnAction(action, request, context);
    // Shared by both questions: "1" is the yes, in the int type that the SCPD gives Result.
    action.SetArgumentValue("Result", "1");
    return kResultSuccess;
}

}  // namespace tsm::test
