#pragma once
// Where the rendition code takes an encoder command line from: the transcoder's
// own builder, unless a test has put a fixed line in its place. The line is an
// argv vector; an empty one means that nothing can be encoded. A subtitle the
// line renders is written to a temporary file named in *subtitleFile.

#include <functional>
#include <string>
#include <vector>

class CDBDevice;
class CDBItemFile;
class CDevices;
class CDevicesFormat;
class CDevicesFormatChoice;
class CTranscoder;

class CTranscodeCommandSource {
public:
    using Builder = std::function<std::vector<std::string>(
        CTranscoder& transcoder, CDBItemFile& file, const std::string& outputPath, const CDBDevice& device,
        CDevicesFormat& format, CDevicesFormatChoice& choice, CDevices& devices, std::string* subtitleFile)>;

    static std::vector<std::string> Build(CTranscoder& transcoder, CDBItemFile& file, const std::string& outputPath,
                                          const CDBDevice& device, CDevicesFormat& format, CDevicesFormatChoice& choice,
                                          CDevices& devices, std::string* subtitleFile = nullptr);
    // Replaces the builder; an empty function restores the transcoder's own.
    static void Set(Builder builder);
};
