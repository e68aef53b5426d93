#pragma once
// Pieces the encoder command lines share: the Command template of the device file turned into arguments, and the inputs
// and options several builders write the same way.

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Transcoder/TranscoderLog.h"

class CDevicesTranscoder;
class CDevicesFormatChoice;
class CDevicesFormatChoiceAudio;
class CDevicesFormatChoiceVideo;

namespace tsm::transcoder {

using Arguments = std::vector<std::string>;

// What the template's placeholders stand for.
struct TemplateValues {
    std::string transcodersFolder;  // ends with '/'
    Arguments input;
    Arguments parameters;
    std::string output;
    Arguments additional;
};

// The transcoders folder setting as a folder ending with '/'; /usr/bin/ when unset.
std::string TranscodersFolder(bool server);

// Splits the Command template at blanks (double quotes group and are dropped)
// and fills the placeholders: ?INPATH, ?PARAMS and ?ADDPARAMS become their
// arguments, ?OUTPATH one argument, and "?EXEPATH/" or "?EXEPATH\" the folder.
Arguments ExpandTemplate(const std::string& command, const TemplateValues& values);

// The Additional entries for the choice's video, audio and image codec ids, in that order, split at blanks.
Arguments AdditionalParameters(const CDevicesTranscoder& transcoder, const CDevicesFormatChoice& choice);

// A local file as the encoder's input: only the file protocol, and a "file:"
// name, so that no name is read as an option or another protocol.
void AddLocalInput(Arguments& arguments, const std::string& path);
// A local output file, named the same way.
std::string LocalOutput(const std::string& path);

// The fit of the picture into W x H with its aspect kept, padded to exactly W x H.
std::string Fit(int width, int height);
// "16/9", "2.39", "1.85", "5/3" or "4/3" for the aspect codes 1 to 5, else "".
std::string AspectText(int code);
// A frame rate in thousandths as "%0.2f" with a decimal point.
std::string FrameRateText(int framerate);

// The encoder's name for a codec or container of the device file; the name itself without an entry.
std::string MapName(const std::unordered_map<std::string, std::string>& map, const std::string& name);

// The frame rate, audio sync, level and h264 profile options of an encoded video.
void AppendVideoPace(Arguments& arguments, const CDevicesFormatChoiceVideo& video);
// The codec, bitrate, sample rate and channel options of encoded audio.
void AppendAudioEncode(Arguments& arguments, const CDevicesTranscoder& transcoder,
                       const CDevicesFormatChoiceAudio& audio);

void Append(Arguments& arguments, std::initializer_list<std::string> more);
void Append(Arguments& arguments, const Arguments& more);

}  // namespace tsm::transcoder
