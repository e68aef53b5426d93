#pragma once
// What the transcoding tests share: a library of the test's own in a temporary
// folder with its three databases open on the test's thread, the scripted dialog
// service, and the authored definition data/TranscodeDefinitions.tsmx, whose
// "tv" renderers the tests store in the configuration, and the streams of the
// tests' files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRecords.h"
#include "support/LibraryFolder.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace tsm::test {

// A stream of a library file as the format searches read it: 320x240 at 25 fps, stereo at 48 kHz.
inline std::unique_ptr<CDBStream> Stream(long long id, int type, const std::string& codec, int codecID = 0) {
    auto stream = std::make_unique<CDBStream>();
    stream->ID = id;
    stream->Type = type;
    stream->Codec = codec;
    stream->CodecID = codecID;
    stream->Width = 320;
    stream->Height = 240;
    stream->Framerate = 25000;
    stream->Channels = 2;
    stream->Samplerate = 48000;
    return stream;
}

class TranscodeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        dialogs = &ScriptedDialogService::Install();
        previousDBs = CDBBase::s_PathToDBs;
        tsm::test::UseLibraryFolder(library.Path());
        CDBHelper::ForgetFirstOpenForTests();
        config = CDBConfig::GetDB(false, false);
        db = CDB::GetDB(false);
        helper = CDBHelper::GetDB(false);
        ASSERT_TRUE(config && db && helper);
        definitions = std::make_unique<CDevices>(false, SourceDir() + "/tests/desktop/data/TranscodeDefinitions.tsmx");
        ASSERT_TRUE(definitions->IsLoaded());
    }
    void TearDown() override {
        definitions.reset();
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        CDBBase::s_PathToDBs = previousDBs;
    }
    // A stored renderer of the definition "tv"; the address's last two digits make its MAC.
    long long AddDevice(const std::string& name, const std::string& ip) {
        CDBDevice device;
        device.DeviceFriendlyName = name;
        device.DeviceDefinition = "tv";
        device.IPAddress = ip;
        device.MACAddress = "00:11:22:33:44:" + ip.substr(ip.size() - 2);
        device.DeviceUUID = "uuid:" + ip;
        return config->AddDevice(device);
    }

    DataDirScope data;
    TempDir library;
    std::string previousDBs;
    CDBConfig* config = nullptr;
    CDB* db = nullptr;
    CDBHelper* helper = nullptr;
    ScriptedDialogService* dialogs = nullptr;
    std::unique_ptr<CDevices> definitions;
};

}  // namespace tsm::test
