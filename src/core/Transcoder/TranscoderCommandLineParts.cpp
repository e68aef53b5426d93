/*
 * Turns the device file's command template into an argument vector and supplies the small option
 * groups that the builders share. The template is split into tokens first and its placeholders are
 * filled afterwards, so an inserted value is never split again. Filter pieces are returned as text
 * that continues a chain already begun, while the option helpers append to the caller's vector.
 * Nothing is kept between calls; the transcoders folder is read from the configuration whenever it
 * is asked for.
 */
#include "core/Transcoder/TranscoderCommandLineParts.h"

#include <charconv>
#include <filesystem>

#include "core/Database/Config/DBConfig.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Devices/DevicesTranscoder.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::transcoder {

// The closing slash is part of the result because ExpandTemplate joins the program name directly
// to it: "/opt/tools" is returned as "/opt/tools/".
std::string TranscodersFolder(bool server) {
    std::string folder = CDBConfig::GetDB(server, false)->GetPathToTranscoders();
    if (folder.empty()) return "/usr/bin/";
    if (folder.back() != '/') folder += '/';
    return folder;
}

namespace {

// Quotes only switch blank splitting off and on, so they may stand in the middle of a token: a"b
// c"d gives the one argument ab cd. There is no escape for a literal quote, and an unclosed one
// takes in the rest of the text.
Arguments Tokenize(const std::string& command) {
    Arguments tokens;
    std::string token;
    bool inToken = false;
    bool quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone starts a token, so "" yields an empty argument instead of vanishing.
            inToken = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inToken) tokens.push_back(token);
            token.clear();
            inToken = false;
        } else {
            token += c;
            inToken = true;
        }
    }
    // The last token has no blank behind it to push it.
    if (inToken) tokens.push_back(token);
    return tokens;
}

}  // namespace

// ?INPATH, ?PARAMS and ?ADDPARAMS count only as whole tokens, since each may become several
// arguments or none; inside a longer token they stay as plain text.
Arguments ExpandTemplate(const std::string& command, const TemplateValues& values) {
    Arguments arguments;
    for (const std::string& token : Tokenize(command)) {
        if (tsm::str::EqualsNoCase(token, "?INPATH")) {
            Append(arguments, values.input);
        } else if (tsm::str::EqualsNoCase(token, "?PARAMS")) {
            Append(arguments, values.parameters);
        } else if (tsm::str::EqualsNoCase(token, "?ADDPARAMS")) {
            Append(arguments, values.additional);
        } else if (tsm::str::StartsWithNoCase(token, "?EXEPATH\\") || tsm::str::StartsWithNoCase(token, "?EXEPATH/")) {
            // Nine characters are the placeholder with its slash: with the folder "/usr/bin/",
            // "?EXEPATH/ffmpeg" becomes "/usr/bin/ffmpeg".
            arguments.push_back(values.transcodersFolder + token.substr(9));
        } else {
            // The output may stand inside a longer argument; it is never split.
            std::string text = token;
            const size_t at = tsm::str::FindNoCase(text, "?OUTPATH");
            // Eight is the length of "?OUTPATH"; only the first one in a token is replaced.
            if (at != std::string::npos) text.replace(at, 8, values.output);
            arguments.push_back(text);
        }
    }
    return arguments;
}

Arguments AdditionalParameters(const CDevicesTranscoder& transcoder, const CDevicesFormatChoice& choice) {
    Arguments arguments;
    const std::pair<const char*, const std::string*> ids[] = {
        {"video", &choice.Video.CodecID}, {"audio", &choice.Audio.CodecID}, {"image", &choice.Image.CodecID}};
    for (const auto& [kind, id] : ids) {
        auto found = transcoder.Additional.find(*id);
        // A codec without an id adds nothing, even if the map has an entry under the empty key.
        if (id->empty() || found == transcoder.Additional.end()) continue;
        TRANSCODER_LOG(FINE, "CTranscoder::BuildCommandLine", "Found %s additional parameters: %s", kind,
                       found->second.c_str());
        Append(arguments, Tokenize(found->second));
    }
    return arguments;
}

void AddLocalInput(Arguments& arguments, const std::string& path) {
    Append(arguments, {"-protocol_whitelist", "file", "-i", LocalOutput(path)});
}

// The path is made absolute against the current directory and need not exist yet. If that fails,
// the path is used as given, still behind "file:".
std::string LocalOutput(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return "file:" + (error ? path : absolute.string());
}

// The width the picture would have at full target height decides the case. For 1920x1080, a
// 720x576 source gives 720*1080/576 = 1350, below 1920, so it becomes 1350x1080 with 285 columns
// on each side. A 1920x800 source gives 2592, so the width is held at 1920, the height is 800, and
// 140 rows go above and below. The leading comma joins the piece to a running chain, and the
// single quotes keep the commas of the expressions from ending the filter. The argument order must
// follow the format's placeholders exactly.
std::string Fit(int width, int height) {
    const int w = width;
    const int h = height;
    return tsm::str::Format(
        ", scale='(gte(trunc((iw*%d)/ih), %d) * %d + not(gte(trunc((iw*%d)/ih),%d)) * trunc((iw*%d)/ih)) : "
        "gte(trunc((iw*%d)/ih),%d) * trunc((ih*%d)/iw) + not(gte(trunc((iw*%d)/ih),%d)) * %d', "
        "pad='%d:%d:(ow-iw)/2:(oh-ih)/2'",
        h, w, w, h, w, h, h, w, w, h, w, h, w, h);
}

std::string AspectText(int code) {
    switch (code) {
        case 1:
            return "16/9";
        case 2:
            return "2.39";
        case 3:
            return "1.85";
        case 4:
            return "5/3";
        case 5:
            return "4/3";
        default:
            return std::string();
    }
}

std::string FrameRateText(int framerate) {
    char buffer[32];
    // std::to_chars ignores the locale, so the decimal point can never become a comma. 23976 gives
    // "23.98" and 25000 gives "25.00"; 32 characters hold any int written this way.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, framerate / 1000.0, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

// An exact match wins over one that differs only in case, and an entry with an empty value counts
// as no entry.
std::string MapName(const std::unordered_map<std::string, std::string>& map, const std::string& name) {
    auto found = map.find(name);
    if (found != map.end() && !found->second.empty()) return found->second;
    for (const auto& [key, value] : map)
        if (tsm::str::EqualsNoCase(key, name) && !value.empty()) return value;
    return name;
}

// An h264 video without a level gets 40 and without a profile gets main; other codecs get a level
// only when one is set. Their profile is written by the video builder, as a number.
void AppendVideoPace(Arguments& arguments, const CDevicesFormatChoiceVideo& video) {
    const bool h264 = tsm::str::EqualsNoCase(video.Codec, "h264");
    if (video.Framerate > 0) Append(arguments, {"-r", FrameRateText(video.Framerate)});
    if (video.AudioSync) Append(arguments, {"-async", "1"});
    if (video.Level > 0)
        Append(arguments, {"-level", std::to_string(video.Level)});
    else if (h264)
        Append(arguments, {"-level", "40"});
    if (!h264) return;
    // Other h264 profile numbers name no profile the encoder knows.
    const char* profile = video.Profile <= 0 || video.Profile == 77 ? "main"
                          : video.Profile == 66                     ? "baseline"
                          : video.Profile == 88                     ? "extended"
                          : video.Profile == 100                    ? "high"
                                                                    : nullptr;
    if (profile) Append(arguments, {"-profile:v", profile});
}

// A bitrate, sample rate or channel count of zero or less writes no option and leaves the value to
// the encoder.
void AppendAudioEncode(Arguments& arguments, const CDevicesTranscoder& transcoder,
                       const CDevicesFormatChoiceAudio& audio) {
    Append(arguments, {"-c:a", MapName(transcoder.Codec, audio.Codec)});
    if (audio.Bitrate > 0) Append(arguments, {"-b:a", std::to_string(audio.Bitrate)});
    if (audio.Samplerate > 0) Append(arguments, {"-ar", std::to_string(audio.Samplerate)});
    if (audio.Channels > 0) Append(arguments, {"-ac", std::to_string(audio.Channels)});
}

void Append(Arguments& arguments, std::initializer_list<std::string> more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
}

// The range is inserted directly, so `more` must not be the vector being extended.
void Append(Arguments& arguments, const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
}

}  // namespace tsm::transcoder
