// The byte-range step of a media response: one range of "Range: bytes=", with
// the answers each renderer family expects when it cannot be met as asked.

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <string>

#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/DBMediaServerHeadersValues.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMDeviceTypes.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"

namespace {

// Byte positions are signed 64-bit further on, and a length is end - start + 1:
// a position beyond this names no byte any file has.
constexpr unsigned long long kMaxRangeNumber = static_cast<unsigned long long>(LLONG_MAX) - 1;

enum class RangeNumber { kRead, kNone, kTooLarge };

// An unsigned decimal after optional blanks, up to the first other character.
RangeNumber ParseRangeNumber(const std::string& text, unsigned long long& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t first = i;
    value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (value > (kMaxRangeNumber - digit) / 10) return RangeNumber::kTooLarge;
        value = value * 10 + digit;
    }
    return i > first ? RangeNumber::kRead : RangeNumber::kNone;
}

std::string Range(unsigned long long start, unsigned long long end, long long total) {
    char text[96];
    std::snprintf(text, sizeof text, "bytes %llu-%llu/%lld", start, end, total);
    return text;
}

std::string OpenRange(unsigned long long start, unsigned long long end) {
    char text[96];
    std::snprintf(text, sizeof text, "bytes %llu-%llu/*", start, end);
    return text;
}

}  // namespace

int CDBMediaServerDelegate::ApplyRange(const tsm::http::HttpRequest& request, tsm::http::HttpResponse& response,
                                       HeaderValues& v) {
    constexpr const char* kMethod = "CDBMediaServerDelegate::BuildHeader";
    tsm::http::HttpHeaders& headers = response.GetHeaders();
    const long long ss = v.streamSize;
    const unsigned long long size = ss > 0 ? static_cast<unsigned long long>(ss) : 0;
    // Renderers outside the families with answers of their own are answered as
    // HTTP says: a 416 names the size, a range past the end of a file of known
    // length is served to its last byte, and a range without any number is ignored.
    const bool generic = v.type != kDeviceLG && v.type != kDeviceReciva && v.type != kDeviceVizio &&
                         v.type != kDeviceRevo && v.type != kDeviceSony;
    const std::string unsatisfiable = ss > 0 ? "bytes */" + std::to_string(ss) : std::string("bytes */*");
    const bool knownSize = ss > 0 && v.transcodingID < 1 && !v.estimated;
    const std::string* accept = headers.Find("Accept-Ranges");
    if (tsm::str::EqualsNoCase(response.GetTransferEncoding(), "chunked") || (accept && *accept != "bytes")) {
        MEDIASERVER_LOG(INFO, kMethod, "range request not supported");
        if (generic) headers.Set("Content-Range", unsatisfiable);
        response.SetStatus(416, "Requested Range Not Satisfiable");
        return HeaderValues::kRefused;
    }
    MEDIASERVER_LOG(FINE, kMethod, "stream size: %lld", ss);
    const std::string value = request.GetHeaders().Get("Range");
    if (!tsm::str::StartsWithNoCase(value, "bytes=")) {
        MEDIASERVER_LOG(INFO, kMethod, "unknown range spec");
        response.SetStatus(400, "Bad Request");
        return HeaderValues::kRefused;
    }
    const std::string ranges = value.substr(6);
    if (ranges.find(',') != std::string::npos) {
        MEDIASERVER_LOG(INFO, kMethod, "multi-range requests not supported");
        headers.Set("Content-Range", unsatisfiable);
        response.SetStatus(416, "Requested Range Not Satisfiable");
        return HeaderValues::kRefused;
    }
    const size_t dash = ranges.find('-');
    if (dash == std::string::npos) {
        MEDIASERVER_LOG(INFO, kMethod, "invalid syntax");
        response.SetStatus(400, "Bad Request");
        return HeaderValues::kRefused;
    }
    // A number too large for any file cannot be met: 416 naming the size, for
    // every family (the whole file under 200 would claim it met the range). A
    // position that is no number makes the field invalid, which HTTP ignores.
    const auto unreadable = [&](RangeNumber read, const char* which) {
        MEDIASERVER_LOG(INFO, kMethod, "failed to parse range %s", which);
        if (read == RangeNumber::kNone) return HeaderValues::kIgnored;
        headers.Set("Content-Range", unsatisfiable);
        response.SetStatus(416, "Requested Range Not Satisfiable");
        return HeaderValues::kRefused;
    };
    // Read whole before anything is set: an ignored field leaves a time seek's values.
    unsigned long long end = 0, start = 0;
    if (dash + 1 < ranges.size()) {
        const RangeNumber read = ParseRangeNumber(ranges.substr(dash + 1), end);
        if (read != RangeNumber::kRead) return unreadable(read, "end");
    }
    if (dash > 0) {
        const RangeNumber read = ParseRangeNumber(ranges.substr(0, dash), start);
        if (read != RangeNumber::kRead) return unreadable(read, "start");
    }
    if (dash + 1 < ranges.size()) {
        v.end = end;
        v.hasEnd = true;
    }
    if (dash > 0) {
        v.start = start;
        v.hasStart = true;
    }
    if (generic && !v.hasStart && !v.hasEnd) {
        MEDIASERVER_LOG(INFO, kMethod, "no range given");
        return HeaderValues::kIgnored;
    }

    if (v.hasStart) {
        if ((!v.hasEnd || v.end == size) && ss > 0) v.end = size - 1;
        if (generic && knownSize && v.hasEnd && v.start < size && v.end >= size) v.end = size - 1;
    } else if (v.hasEnd && v.end <= size) {
        v.start = size - v.end;
        v.end = size - 1;
    } else if (generic && knownSize && v.hasEnd) {
        // A suffix longer than the file is the whole file.
        v.end = size - 1;
    }
    MEDIASERVER_LOG(FINE, kMethod, "final range: start=%llu (%d), end=%llu (%d), ss=%lld", v.start, v.hasStart ? 1 : 0,
                    v.end, v.hasEnd ? 1 : 0, ss);

    const long long m = v.maxSize;
    const bool maximumMode = v.mode == 2 || v.mode == 4 || v.mode == 7;
    std::string text;
    if (v.start > v.end) {
        MEDIASERVER_LOG(FINE, kMethod, "start > end");
        text = Range(0, v.end, ss);
    } else if (v.end < size) {
        v.satisfied = true;
    } else if (ss > 0) {
        MEDIASERVER_LOG(FINE, kMethod, "end >= ss");
        MEDIASERVER_LOG(FINE, kMethod, "ss > 0");
        if (v.start > 0 && v.hasEnd) {
            MEDIASERVER_LOG(FINE, kMethod, "start > 0 and end");
            if (v.start >= size) v.start = 0;
            v.end = size - 1;
            text = Range(v.start, v.end, ss);
        } else {
            MEDIASERVER_LOG(FINE, kMethod, "start is 0 or no end");
            v.satisfied = true;
            if (v.hasEnd) {
                v.end = size - 1;
                if (maximumMode) {
                    text = Range(v.start, v.end, m);
                } else if (v.mode == 5) {
                    text = Range(v.start, static_cast<unsigned long long>(m - 1), m);
                } else {
                    text = OpenRange(v.start, v.end);
                    v.satisfied = false;
                }
            }
        }
    } else {
        MEDIASERVER_LOG(FINE, kMethod, "ss is 0, starting from %llu", v.start);
        if (v.start > 0) {
            if (maximumMode) {
                text = Range(v.start, v.end, m);
                v.satisfied = v.file.Type == 50;
            } else if (v.mode == 5) {
                text = Range(v.start, static_cast<unsigned long long>(m - 1), m);
            } else {
                text = OpenRange(v.start, v.end);
            }
        } else if (v.hasEnd) {
            v.satisfied = true;
        } else if (maximumMode || v.mode == 5) {
            text = Range(0, static_cast<unsigned long long>(m - 1), m);
            v.satisfied = true;
        }
    }
    // The range replaces a time seek's start, also when it starts at 0.
    if (v.satisfied) v.firstByte = static_cast<long long>(v.start);

    if (!v.satisfied) {
        if (generic) text = unsatisfiable;
        if (!text.empty()) headers.Set("Content-Range", text);
        // A start beyond the end would give a negative length: no family gets that.
        if (v.type == kDeviceLG && v.start <= v.end) {
            response.SetStatus(206, "Partial Content");
        } else if (v.type == kDeviceLG ||
                   (v.type != kDeviceReciva && v.type != kDeviceVizio && v.type != kDeviceRevo)) {
            response.SetStatus(416, "Requested Range Not Satisfiable");
            return HeaderValues::kRefused;
        } else {
            response.SetStatus(206, "Partial Content");
            if (v.type == kDeviceRevo) headers.Set("Content-Length", "0");
            return HeaderValues::kRefused;
        }
    }

    response.SetStatus(206, "Partial Content");
    // "bytes=0-0" asks for the first byte, not for the whole file.
    if (v.end > 0 || (generic && v.hasEnd && ss > 0)) {
        v.contentLength = static_cast<long long>(v.end - v.start + 1);
        if (v.hasEnd && v.type != kDeviceSony) {
            MEDIASERVER_LOG(FINE, kMethod, "Setting content length to: %lld", v.contentLength);
            response.SetContentLength(v.contentLength);
        }
        const bool transcode = v.transcodingID > 0 || (v.head && (v.kind == 40 || v.kind == 41 || v.kind == 42));
        text.clear();
        if (transcode) {
            if (v.mode == 4 || v.mode == 7)
                text = Range(v.start, v.end, m);
            else if (v.mode == 5)
                text = Range(v.start, static_cast<unsigned long long>(m - 1), m);
            else if (v.mode != 1 && v.mode != 6 && (v.mode != 3 || (v.hasStart && v.hasEnd && v.end < size)))
                text = OpenRange(v.start, v.end);
        } else if (v.kind != 60) {
            text = Range(v.start, v.end, ss);
        }
    }
    v.rangeText = text;
    return tsm::kResultSuccess;
}
