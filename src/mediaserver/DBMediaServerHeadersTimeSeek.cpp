// Time seek of DLNA renderers ("TimeSeekRange.dlna.org: npt=..."). Files have no
// index: a time maps to bytes in proportion to the duration, and a transcode
// still running is sized from its encoder's current bitrate. Numbers are read
// and written with "." whatever the locale.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "core/Database/Helper/DBHelper.h"
#include "core/Records/DBFuncsItemTypes.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/DBMediaServerHeadersValues.h"
#include "mediaserver/MediaServerLog.h"
#include "mediaserver/TSMDeviceTypes.h"

namespace {

constexpr const char* kMethod = "CDBMediaServerDelegate::BuildHeader";

// Reads npt values the way the formats "%d" and "%f" read them, without the locale.
class NptReader {
public:
    explicit NptReader(const std::string& text) : m_Text(text) {}

    bool Literal(const char* literal) {
        for (; *literal; ++literal, ++m_At)
            if (m_At >= m_Text.size() || m_Text[m_At] != *literal) return false;
        return true;
    }
    bool Integer(int& value) {
        SkipBlanks();
        long long read = 0;
        const char* begin = m_Text.data() + m_At;
        if (m_At < m_Text.size() && m_Text[m_At] == '+') ++begin;
        const auto [end, error] = std::from_chars(begin, m_Text.data() + m_Text.size(), read);
        if (error != std::errc() || read < 0 || read > 1000000000) return false;
        value = static_cast<int>(read);
        m_At = static_cast<size_t>(end - m_Text.data());
        return true;
    }
    // Finite values of 0 or more only: NaN, infinities and negative times are no times.
    bool Number(float& value) {
        SkipBlanks();
        double read = 0;
        const char* begin = m_Text.data() + m_At;
        if (m_At < m_Text.size() && m_Text[m_At] == '+') ++begin;
        const auto [end, error] = std::from_chars(begin, m_Text.data() + m_Text.size(), read);
        if (error != std::errc() || !std::isfinite(read) || read < 0 || read > 1e12) return false;
        value = static_cast<float>(read);
        m_At = static_cast<size_t>(end - m_Text.data());
        return true;
    }
    bool Clock(float& value) {
        int hours = 0, minutes = 0;
        float seconds = 0;
        if (!Integer(hours) || !Literal(":") || !Integer(minutes) || !Literal(":") || !Number(seconds)) return false;
        value =
            static_cast<float>(static_cast<long long>(hours) * 3600 + static_cast<long long>(minutes) * 60) + seconds;
        return true;
    }

private:
    void SkipBlanks() {
        while (m_At < m_Text.size() && (m_Text[m_At] == ' ' || m_Text[m_At] == '\t')) ++m_At;
    }
    const std::string& m_Text;
    size_t m_At = 0;
};

// The first of the four npt forms that yields all its values.
bool ParseNpt(const std::string& text, float& start, float& end, bool& secondsForm) {
    float first = 0, second = 0;
    if (NptReader r(text); r.Literal("npt=") && r.Clock(first) && r.Literal("-") && r.Clock(second)) {
        start = first;
        end = second;
        return true;
    }
    if (NptReader r(text); r.Literal("npt=") && r.Clock(first)) {
        start = first;
        return true;
    }
    if (NptReader r(text); r.Literal("npt=") && r.Number(first) && r.Literal("-") && r.Number(second)) {
        start = first;
        if (second > 0) end = second;
        secondsForm = true;
        return true;
    }
    if (NptReader r(text); r.Literal("npt=") && r.Number(first)) {
        start = first;
        secondsForm = true;
        return true;
    }
    return false;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

// h:mm:ss of a time in seconds, each part with at least two digits.
std::string ClockText(float time) {
    const long long whole = static_cast<long long>(time);
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(time / 3600), (whole % 3600) / 60,
                  whole % 60);
    return text;
}

constexpr int kStarting = 2, kRunning = 3;
constexpr int kBitratePollMs = 50;
// An encoder's first reports say little: the rate control has not settled and
// its first bytes are still in its lookahead.
constexpr int kSettledSeconds = 5;

// A file shorter than that is settled at its end.
bool HasSettledBitrate(const CDBTranscoding& row) {
    const long long settled = std::min<long long>(kSettledSeconds, std::max(0LL, row.FileDuration / 1000000 - 1));
    return row.CurrentBitrate > 0 && row.CurrentDuration >= settled;
}

// A transcode is sized by its encoder's bitrate; without one (just started) the
// few bytes written so far would map any time onto the first seconds, and the
// first reports map it far short. A GET waits until the encoder has reported a
// bitrate over a few seconds of output (a remux, within half a second), at most
// the renderer's own wait time for a new transcode, and then takes what there is.
void WaitForEncoderBitrate(long long transcodingID, const CDevice* definition, std::unique_ptr<CDBTranscoding>& row) {
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::seconds(definition && definition->waitseconds > 0 ? definition->waitseconds : 7);
    while (row && !HasSettledBitrate(*row) && (row->Status == kStarting || row->Status == kRunning) &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBitratePollMs));
        // A row that went meanwhile (the transcode ended) ends the wait.
        row.reset();
        CDBHelper::GetDB(true)->GetTranscoding(transcodingID, row);
    }
    CDBHelper::ReleaseDB(false);
}

}  // namespace

bool CDBMediaServerDelegate::ApplyTimeSeekRequest(const tsm::http::HttpRequest& request,
                                                  tsm::http::HttpResponse& response, HeaderValues& v) {
    const std::string value = request.GetHeaders().Get("TimeSeekRange.dlna.org");
    MEDIASERVER_LOG(INFO, kMethod, "Received TimeSeekRange request: %s", value.c_str());
    // Times map to bytes through the duration: without one there is nothing to map.
    if (!(v.duration > 0)) return true;
    if (!ParseNpt(value, v.startTime, v.endTime, v.secondsForm)) {
        MEDIASERVER_LOG(WARNING, kMethod, "Could not parse request: %s", value.c_str());
        return true;
    }
    if (!(v.startTime > 0)) return true;
    if (v.startTime >= v.duration) {
        // No byte lies at or past the end: an empty 206 would read as the end of the file.
        MEDIASERVER_LOG(INFO, kMethod, "Time beyond the duration: %s", value.c_str());
        response.GetHeaders().Set("Content-Range", v.contentLength > 0 ? "bytes */" + std::to_string(v.contentLength)
                                                                       : std::string("bytes */*"));
        response.SetStatus(416, "Requested Range Not Satisfiable");
        return false;
    }
    if (v.row && !HasSettledBitrate(*v.row) && !v.head) {
        MEDIASERVER_LOG(INFO, kMethod, "Waiting for the encoder's bitrate: %lld", v.transcodingID);
        WaitForEncoderBitrate(v.transcodingID, v.definition, v.row);
        // A transcode that ended meanwhile has left its row: its output is whole, and
        // its length maps a time better than the part written when the request came.
        if (!v.row) {
            bool exists = false;
            const long long length = CDBFuncsItemTypes::GetFileSize(v.path, exists);
            if (exists && length > v.contentLength) v.contentLength = length;
        }
    }
    if (v.row && v.row->CurrentBitrate > 0)
        v.contentLength = static_cast<long long>(static_cast<float>(v.row->CurrentBitrate / 8) * v.duration);
    const float length = static_cast<float>(v.contentLength);
    const long long startByte = static_cast<long long>(v.startTime / v.duration * length);
    if (startByte > 0) {
        v.firstByte = startByte;
        v.start = static_cast<unsigned long long>(startByte);
        v.end = static_cast<unsigned long long>(v.contentLength);
    }
    if (v.endTime > 0) {
        // A time past the end falls on the last byte, as any end past the file does;
        // mapped unbounded, a renderer's end time would pass the largest byte count.
        const long long endByte = static_cast<long long>(std::min(v.endTime, v.duration) / v.duration * length);
        if (endByte > 0 && endByte > startByte) v.end = static_cast<unsigned long long>(endByte);
    }
    response.SetStatus(206, "Partial Content");
    return true;
}

void CDBMediaServerDelegate::ApplyTimeSeekResponse(tsm::http::HttpResponse& response, HeaderValues& v,
                                                   bool availableSeek) {
    const bool seekTime = v.definition && v.definition->seektime;
    const bool seekBytes = !v.definition || v.definition->seekbytes;
    const bool extts = !v.definition || v.definition->extts;
    const int kind = v.kind;
    const bool media = kind == 10 || kind == 11 || kind == 40 || kind == 41;
    if (!(((seekTime && !v.head && media) || availableSeek) && v.duration > 0)) return;

    long long fullLength = v.streamSize;
    if (v.row) {
        fullLength = static_cast<long long>(static_cast<float>(v.row->CurrentBitrate / 8) * v.duration);
        MEDIASERVER_LOG(INFO, kMethod, "Calculated length: %lld", fullLength);
        if (fullLength > 0) {
            v.contentLength = fullLength;
            MEDIASERVER_LOG(INFO, kMethod, "Adjust length to: %lld", fullLength);
        }
    } else {
        MEDIASERVER_LOG(INFO, kMethod, "Real length: %lld", fullLength);
    }
    MEDIASERVER_LOG(FINER, kMethod, "rs: %llu, re: %llu, icl: %lld, ifes: %lld, id: %lld", v.start, v.end, fullLength,
                    static_cast<long long>(v.endTime), static_cast<long long>(v.duration));
    const long long startByte = static_cast<long long>(v.start);
    long long endByte =
        v.end > v.start ? static_cast<long long>(v.end) : static_cast<long long>(static_cast<float>(fullLength - 1));
    if (static_cast<long long>(v.endTime) == static_cast<long long>(v.duration) || endByte == fullLength)
        endByte = fullLength - 1;
    const float mapped =
        static_cast<float>(startByte) / static_cast<float>(fullLength != 0 ? fullLength : 1) * v.duration;
    MEDIASERVER_LOG(FINER, kMethod, "fl: %lld, isb: %lld, ieb: %lld, ids: %s", fullLength, startByte, endByte,
                    Fixed(mapped, 3).c_str());
    const auto clampToStream = [&] {
        if (static_cast<unsigned long long>(endByte) >= static_cast<unsigned long long>(v.streamSize)) {
            MEDIASERVER_LOG(FINER, kMethod, "Adjust eb: %lld to ss: %lld", endByte, v.streamSize);
            endByte = v.streamSize - 1;
        }
    };
    clampToStream();

    tsm::http::HttpHeaders& headers = response.GetHeaders();
    const bool estimatedRange = v.mode == 5 && v.row != nullptr;
    if (availableSeek) {
        std::string available = "1 npt=" + Fixed(mapped, 3) + "-" + Fixed(v.duration, 3);
        if (fullLength > 0 && seekBytes)
            available +=
                " bytes=" + std::to_string(startByte) + "-" + std::to_string(estimatedRange ? v.maxSize : endByte);
        headers.Add("availableSeekRange.DLNA.ORG", available);
    }
    if (extts) {
        const bool seconds = v.type == kDeviceSony || v.secondsForm;
        const auto secondsValue = [&](float endTime) {
            std::string value = "npt=" + Fixed(mapped, 1) + "-" + Fixed(endTime, 1) + "/" + Fixed(v.duration, 1);
            if (seekBytes)
                value += " bytes=" + std::to_string(startByte) + "-" + std::to_string(endByte) + "/" +
                         std::to_string(v.streamSize);
            return value;
        };
        std::string value;
        bool seekRange = true;
        if (v.endTime > 0 && seconds) {
            value = secondsValue(v.endTime);
        } else if (endByte <= 0) {
            value = "npt=" + Fixed(mapped, 2) + "-" + Fixed(v.duration, 2) + "/" + Fixed(v.duration, 2);
            seekRange = false;
        } else {
            const float endTime = static_cast<float>(static_cast<long long>(
                static_cast<float>(endByte) / static_cast<float>(fullLength != 0 ? fullLength : 1) * v.duration));
            if (static_cast<long long>(endTime) == static_cast<long long>(v.duration)) endByte = fullLength - 1;
            clampToStream();
            if (seconds) {
                value = secondsValue(endTime);
            } else {
                value = "npt=" + ClockText(mapped) + "-" + ClockText(endTime) + "/" + ClockText(v.duration);
                if (seekBytes)
                    value += estimatedRange ? " bytes=" + std::to_string(startByte) + "-" +
                                                  std::to_string(v.maxSize - 1) + "/" + std::to_string(v.maxSize)
                                            : " bytes=" + std::to_string(startByte) + "-" + std::to_string(endByte) +
                                                  "/" + std::to_string(v.streamSize);
            }
        }
        headers.Set("TimeSeekRange.DLNA.ORG", value);
        if (seekRange) headers.Set("X-Seek-Range", value);
        headers.Set("X-AvailableSeekRange", "1 npt=" + Fixed(mapped, 2) + "-" + Fixed(v.duration, 2));
    }
    if (!seekBytes) {
        headers.Remove("Content-Length");
        headers.Remove("Content-Range");
    }
}
