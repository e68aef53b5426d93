#include "MediaServerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Database/Main/DBFuncs.h"
#include "platform/os/ProgramVersion.h"
#include "support/SourceDir.h"

namespace tsm::test {

namespace {

const char* const kDevices = R"(<TSM><Version>1</Version><Transcoders/><MimeTypes/><FileExtensions/><Formats/><Devices>
  <Device ID="0"><Description manufacturer="Generic" model="renderer"/></Device>
  <Device ID="samsung"><Description manufacturer="Samsung" model="TV"><Identity useragent="samsungua"/><Advanced type="samsung" description="samsung"/></Description></Device>
  <Device ID="samsungnodcm"><Description manufacturer="Samsung" model="Old TV"><Identity useragent="nodcmua"/><Advanced type="samsung" description="samsungnodcm"/></Description></Device>
  <Device ID="xbox360"><Description manufacturer="Microsoft" model="Xbox 360"><Identity useragent="xboxua"/><Advanced type="microsoft" description="xbox360"/></Description></Device>
  <Device ID="xbox360noxms"><Description manufacturer="Microsoft" model="Xbox 360 without registrar"><Identity useragent="noxmsua"/><Advanced type="microsoft" description="xbox360" xms="0"/></Description></Device>
  <Device ID="ps3"><Description manufacturer="Sony" model="PlayStation 3"><Identity useragent="ps3ua"/><Advanced type="sony" description="ps3"/></Description></Device>
  <Device ID="sony"><Description manufacturer="Sony" model="TV"><Identity useragent="sonyua"/><Advanced type="sony"/></Description></Device>
  <Device ID="dlink"><Description manufacturer="D-Link" model="DSM"><Identity useragent="dlinkua"/><Advanced description="dlink"/></Description></Device>
  <Device ID="own"><Description manufacturer="Own" model="Server text"><Identity useragent="ownua" tsm="Own Server/1.0"/></Description></Device>
</Devices></TSM>)";

}  // namespace

std::string WriteTestDevices(const std::string& folder) {
    const std::string path = folder + "test-devices.tsmx";
    std::ofstream(path) << kDevices;
    return path;
}

void CopyIconFiles(const std::string& folder) {
    for (const char* name : {"Tesmarin-120x120.tsmi", "Tesmarin-48x48.tsmi"}) {
        std::filesystem::copy_file(SourceDir() + "/data/" + name, folder + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

void UseTestVersion() {
    tsm::os::SetProgramVersionTextForTesting(std::string(kTestVersion));
    CDBFuncsVersion::s_FileVersion.clear();
}

TestServerHost::TestServerHost(const std::string& devicesPath)
    : m_Devices(std::make_unique<CDevices>(true, devicesPath)) {
    EXPECT_TRUE(m_Devices->IsLoaded());
}

TestServerHost::~TestServerHost() = default;

void TestServerHost::TriggerMutex(uint32_t index) {
    if (index < m_Triggers.size()) ++m_Triggers[index];
    if (m_Watch) CThreadWatchMutex::TriggerMutex(static_cast<int>(index));
}

}  // namespace tsm::test
