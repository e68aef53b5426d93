#pragma once
// What the tests of renditions, format choices and resources share: a library
// file added through the library's own analysis and read back as its record, a
// device file of the test's own loaded as the device model, and a known renderer
// of one of its definitions.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFilesTestSupport.h"
#include "core/Devices/Devices.h"

namespace tsm::test {

class MediaLibraryTest : public FilesDBTest {
protected:
    // The library's record of a media file, added (once) through the library's analysis;
    // nullptr, with the test failed, when the file was not made, added or read.
    std::unique_ptr<CDBItemFile> LibraryRecord(const std::string& path) {
        std::unique_ptr<CDBItemFile> file;
        if (path.empty()) {
            ADD_FAILURE() << "fixture not made";
            return file;
        }
        if (db->GetFileID(path) == 0 && Add(path) <= 0) {
            ADD_FAILURE() << "not added: " << path;
            return file;
        }
        db->GetItemFile(path, file);
        if (!file) ADD_FAILURE() << "not read: " << path;
        return file;
    }

    // The device model of a definition file written into the test's media folder.
    std::unique_ptr<CDevices> LoadDevices(const std::string& fileName, const std::string& definitions) {
        const std::string file = media.File(fileName);
        std::ofstream(file) << definitions;
        auto devices = std::make_unique<CDevices>(true, file);
        EXPECT_TRUE(devices->IsLoaded()) << file;
        return devices;
    }

    // A known renderer (row id 7 unless given) that uses a definition of the model.
    static CDBDevice Renderer(CDevices& devices, const std::string& definition, long long id = 7) {
        CDBDevice device;
        device.ID = id;
        device.DeviceDefinition = definition;
        device.SetDefinition(devices.GetDeviceDefinition(definition));
        return device;
    }
};

}  // namespace tsm::test
