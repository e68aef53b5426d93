#pragma once
// The working values of one media response's headers, shared by the header
// sequence and its byte-range step.

#include <memory>
#include <string>

#include "core/Devices/Device.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServerDelegate.h"

class CDevices;

struct CDBMediaServerDelegate::HeaderValues {
    // The range step's answer when it refused the range: the headers end there.
    static constexpr int kRefused = 1;
    // ... when it holds no range at all: the answer is the whole file.
    static constexpr int kIgnored = 2;

    HeaderValues(CDBItemFile& file, const std::string& path, const CDBDevice& device, int kind, bool head,
                 long long transcodingID, CDBForcedFile& options, CDBObjectID& id, const CDevicesFormat* format)
        : file(file),
          path(path),
          device(device),
          kind(kind),
          head(head),
          transcodingID(transcodingID),
          options(options),
          id(id),
          format(format) {}

    CDBItemFile& file;
    const std::string& path;  // what is sent: the file or its rendition
    const CDBDevice& device;
    const int kind;
    const bool head;
    const long long transcodingID;
    CDBForcedFile& options;
    CDBObjectID& id;
    const CDevicesFormat* format;

    const CDevice* definition = nullptr;
    int type = 0;           // the definition's renderer family
    float duration = 0;     // seconds
    int mode = 1;           // the definition's size trick for the kind
    long long maxSize = 0;  // announced instead of a size that is not known yet
    long long contentLength = 0;
    long long streamSize = 0;
    bool outputExists = false;
    bool estimated = false;
    bool keepAlive = true;
    unsigned long long start = 0;
    unsigned long long end = 0;
    bool hasStart = false;
    bool hasEnd = false;
    bool satisfied = false;
    long long firstByte = 0;  // where the body starts
    std::string lengthText;   // "Content-Length", when not empty
    std::string rangeText;    // "Content-Range", when not empty
    // Time seek: the times asked for (seconds, 0 not given), whether they were
    // written as plain seconds, and the running transcode's row when there is one.
    float startTime = 0;
    float endTime = 0;
    bool secondsForm = false;
    std::unique_ptr<CDBTranscoding> row;

    long long MaximumSize(CDevices* devices) const;
};
