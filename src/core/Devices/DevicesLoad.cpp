// Reading the device file into the model: the grammar, the value syntaxes and what
// each fault costs (the entry, or the whole load).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <new>

#include "core/Devices/Devices.h"
#include "core/Devices/DevicesLog.h"
#include "core/Devices/DevicesXmlCursor.h"
#include "platform/runtime/StringUtil.h"

using tsm::str::EqualsNoCase;

namespace {

// LoadFormats uses these values as an index into its group names, so their order must stay Video,
// Audio, Image, starting at 0.
enum FormatKind { kVideo, kAudio, kImage };

// The set matches the blanks of the C locale and does not change with the process locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A decimal number as the C runtime reads one: blanks skipped, an optional sign,
// digits up to the first other character; no digits give 0. Out-of-range values
// stop at the nearest limit. `digits` tells whether any digit was read.
long long ParseInteger(const std::string& text, long long low, long long high, bool* digits = nullptr) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The cap is the magnitude of the lowest value, one more than the highest: 2147483648 for int.
    // Even for long long it fits in the unsigned type, so no step of the sum can overflow.
    const unsigned long long cap = static_cast<unsigned long long>(high) + 1;
    unsigned long long magnitude = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // The test comes before the multiplication. With the int cap, 214748364 followed by 8
        // gives exactly 2147483648, while followed by 9 it exceeds (2147483648 - 9) / 10 =
        // 214748363 and becomes the cap. Once there, each further digit leaves it at the cap, so
        // long digit strings are harmless.
        magnitude = magnitude > (cap - digit) / 10 ? cap : magnitude * 10 + digit;
    }
    if (digits) *digits = any;
    // A magnitude at the cap is answered with the low limit directly, because negating it as a
    // signed long long would overflow for the 64-bit range. "-2147483648" therefore gives INT_MIN
    // exactly, and so does anything below it.
    if (negative) return magnitude >= cap ? low : -static_cast<long long>(magnitude);
    return magnitude > static_cast<unsigned long long>(high) ? high : static_cast<long long>(magnitude);
}

int ParseInt(const std::string& text) { return static_cast<int>(ParseInteger(text, INT_MIN, INT_MAX)); }
long long ParseInt64(const std::string& text) { return ParseInteger(text, LLONG_MIN, LLONG_MAX); }
// Only numbers count: "1" and "-1" are true, while "0", an empty text and words such as "true" or
// "yes" are false, since they hold no leading digits.
bool ParseBool(const std::string& text) { return ParseInt(text) != 0; }

// Reads a hexadecimal number with or without the 0x prefix, up to the first character that is no
// hex digit: "0x10" and "10" both give 16. No digits, or a sign in front, give 0.
uint32_t ParseHex(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<unsigned>(digit);
        // Clamping inside the loop keeps the value within 32 bits before the next multiplication
        // by 16, so the 64-bit variable cannot overflow however many digits follow.
        if (value > UINT32_MAX) value = UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

// Every list in an attribute or element text of the device file is separated by '|'. The number,
// rate and tag lists below are built on this split too.
std::vector<std::string> NameList(const std::string& text) { return tsm::str::Split(text, '|'); }

// Keeps the positive numbers in file order and silently drops the rest: "128000|x|0|64000" gives
// {128000, 64000}. A suffix is ignored rather than refused, so "192k" counts as 192.
std::vector<int> NumberList(const std::string& text) {
    std::vector<int> numbers;
    for (const std::string& item : NameList(text)) {
        bool digits = false;
        const long long value = ParseInteger(item, INT_MIN, INT_MAX, &digits);
        if (digits && value > 0) numbers.push_back(static_cast<int>(value));
    }
    return numbers;
}

// Frame rates: 23.976 is kept as 23976.
std::vector<int> RateList(const std::string& text) {
    std::vector<int> rates;
    for (std::string item : NameList(text)) {
        tsm::str::Trim(item);
        // std::from_chars accepts no leading plus sign, unlike ParseInteger, so one is removed
        // first to let "+25" be read as 25.
        if (!item.empty() && item[0] == '+') item.erase(0, 1);
        double value = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // All bounds are tested before the cast, since converting a double outside the int range
        // is undefined. Writing the test as !(value > 0) also drops a NaN, for which every
        // comparison is false, and an infinity fails the upper bound. Text after the number is
        // ignored.
        if (error != std::errc() || end == item.data() || !(value > 0) || value * 1000 > INT_MAX) continue;
        const int rate = static_cast<int>(value * 1000);
        // The cast cuts off decimals, so a rate below 0.001 becomes 0 and is dropped; 0 would mean
        // "keep the source rate" in the format choice.
        if (rate > 0) rates.push_back(rate);
    }
    return rates;
}

std::vector<uint32_t> TagList(const std::string& text) {
    std::vector<uint32_t> tags;
    for (const std::string& item : NameList(text)) {
        // A tag of 0 stands for an item that gave no usable code, so it never enters the list.
        const uint32_t tag = CDevices::FourCCTag(item);
        if (tag) tags.push_back(tag);
    }
    return tags;
}

// 1 PAL, 2 NTSC, 3 JAPAN, 4 KOREA; 0 for any other name.
int SystemNumber(const std::string& name) {
    static const char* const kSystems[] = {"PAL", "NTSC", "JAPAN", "KOREA"};
    for (int i = 0; i < 4; ++i) {
        if (EqualsNoCase(name, kSystems[i])) return i + 1;
    }
    return 0;
}

// The result is the one-based position in the list, so the order of the names is part of their
// meaning: inserting a name in the middle renumbers all that follow. 0 means not found.
int NameNumber(const std::string& name, std::initializer_list<const char*> names) {
    int number = 1;
    for (const char* known : names) {
        if (EqualsNoCase(name, known)) return number;
        ++number;
    }
    return 0;
}

// Reads the text of the first child of that name at the cursor's level; false when there is none.
bool ChildData(CDevicesXmlCursor& xml, const char* name, std::string& text) {
    // Starting again from the first sibling lets the children stand in any order in the file. On
    // success the cursor stays on the element found, and callers rely on that to read its
    // attributes afterwards.
    xml.ResetMainPos();
    if (!xml.FindElem(name)) return false;
    text = xml.GetData();
    return true;
}

// An attribute that is present but empty counts as absent. The output is overwritten in both
// cases, so a caller that reuses one variable must finish with the old value before the next call.
bool HasAttrib(const CDevicesXmlCursor& xml, const char* name, std::string& value) {
    value = xml.GetAttrib(name);
    return !value.empty();
}

// The device file for reading, or null with errno set; anything but a regular file
// is refused (EISDIR): a pipe would hold the program's start until a writer came.
FILE* OpenRegularFile(const std::string& path) {
    // O_NONBLOCK makes the open itself return at once on a pipe. The type is then checked on the
    // open descriptor, not on the path, so the object checked is the one that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself. LoadDevices looks for this value to
        // tell a refused file type from a failed open.
        errno = EISDIR;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose releases it; only when fdopen fails is
    // it still ours to close.
    if (!file) ::close(fd);
    return file;
}

// The decode-to-encode entries of one kind of a transcoder; false at an entry without both.
bool LoadNameMap(CDevicesXmlCursor& xml, const char* element, const char* kind,
                 std::unordered_map<std::string, std::string>& map) {
    xml.ResetMainPos();
    while (xml.FindElem(element)) {
        const std::string decode = xml.GetAttrib("decode");
        const std::string encode = xml.GetAttrib("encode");
        // One incomplete entry refuses the whole transcoder. Entries already stored need no
        // undoing, because LoadTranscoders then discards the object that holds the map.
        if (decode.empty() || encode.empty()) {
            DEVICES_LOG(SEVERE, "CDevices::LoadTranscoder", "Incorrect %s definition: encode = %s, decode = %s", kind,
                        encode.c_str(), decode.c_str());
            return false;
        }
        // When the same decode name occurs twice, the later entry replaces the earlier one.
        map[decode] = encode;
    }
    return true;
}

// Each format gets its own copy of a codec definition, so LoadFormat can override minlevel or
// encode there without changing the shared table or the other formats.
template <class Codec>
void AddCopy(std::vector<std::unique_ptr<Codec>>& copies, const Codec& definition) {
    copies.push_back(std::make_unique<Codec>(definition));
}

}  // namespace

// The two modes treat the cursor differently. For an attribute it stays where it is and an empty
// value counts as missing. For an element the search runs onward from the current position and
// leaves the cursor on the match, so callers use it as a step and reset the position first where
// order must not matter.
bool CDevices::CheckTag(CDevicesXmlCursor& xml, const char* name, bool attribute) {
    if (attribute) {
        if (!xml.GetAttrib(name).empty()) return true;
        DEVICES_LOG(SEVERE, "CDevices::CheckTag", "Required attribute missing: %s", name);
        return false;
    }
    if (xml.FindElem(name)) return true;
    DEVICES_LOG(SEVERE, "CDevices::CheckTag", "Required element missing: %s", name);
    return false;
}

// Returns true only when all sections were read, at least one device was accepted and the default
// one is among them. Faults inside single entries are mostly absorbed by the section loaders. A
// false return does not clear what was loaded up to that point.
bool CDevices::LoadDevices(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0) {
        DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "Devices definition file does not exist: %s", path.c_str());
        return false;
    }
    std::string text;
    try {
        if (FILE* file = OpenRegularFile(path)) {
            std::fseek(file, 0, SEEK_END);
            // If the position cannot be told, ftell gives -1, which passes neither branch below;
            // the text stays empty and the file is reported as corrupt.
            const long length = std::ftell(file);
            std::rewind(file);
            if (length > static_cast<long>(CDevicesXmlCursor::kMaxBytes)) {
                // Far beyond any device file: read as corrupt rather than held in memory.
            } else if (length > 3) {
                text.resize(static_cast<size_t>(length));
                const size_t read = std::fread(text.data(), 1, text.size(), file);
                // errno is taken right after the read, before any other call can change it. A
                // short read without an error is accepted, and the text is cut to the bytes that
                // really arrived.
                const int readError = std::ferror(file) ? errno : 0;
                text.resize(read);
                if (readError) {
                    DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "File: %s (%d, %d)", path.c_str(), 0, readError);
                    text.clear();
                }
                // A UTF-8 byte order mark is dropped so that the cursor gets text that begins with
                // the markup. The comparison is valid on an empty text too.
                if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
            }
            std::fclose(file);
        } else if (errno != EISDIR) {
            // A refused file type is not logged here; its text stays empty, so the message about a
            // corrupt file below covers it.
            DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "File: %s (%d, %d)", path.c_str(), 0, errno);
        }
    } catch (const std::bad_alloc&) {
        DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "Memory: %s", path.c_str());
        // Emptying the text sends the out-of-memory case through the same exit as an unreadable
        // file, just below.
        text.clear();
    }

    CDevicesXmlCursor xml;
    if (text.size() <= 3 || !xml.SetDoc(text)) {
        DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "Device definitions file is corrupt: %s", path.c_str());
        return false;
    }
    if (!CheckTag(xml, "TSM", false)) return false;
    xml.IntoElem();
    // The element must exist, but its text is only logged; no version is compared.
    if (!CheckTag(xml, "Version", false)) return false;
    DEVICES_LOG(INFO, "CDevices::LoadDevices", "Device definitions version: %s", xml.GetData().c_str());

    // Formats name codecs and take their MIME types from the tables, so the
    // sections are read in this order whatever their order in the file.
    xml.ResetMainPos();
    if (!LoadTranscoders(xml)) return false;
    xml.ResetMainPos();
    if (!LoadSets(xml, "MimeTypes", "format", "mime", true)) return false;
    xml.ResetMainPos();
    if (!LoadSets(xml, "FileExtensions", "format", "extension", false)) return false;
    xml.ResetMainPos();
    if (!LoadCodecs(xml)) return false;
    xml.ResetMainPos();
    if (!LoadDeviceList(xml)) return false;

    if (m_Devices.empty()) {
        DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "No device were loaded!");
        return false;
    }
    // Every renderer that nothing identifies is served with the definition "0".
    if (!m_DeviceMap.count("0")) {
        DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "Default device definition 0 missing: %s", path.c_str());
        return false;
    }
    return true;
}

// The section itself is required, yet a faulty Transcoder in it is only skipped and the load goes
// on.
bool CDevices::LoadTranscoders(CDevicesXmlCursor& xml) {
    if (!CheckTag(xml, "Transcoders", false)) return false;
    xml.IntoElem();
    while (xml.FindElem("Transcoder")) {
        auto transcoder = std::make_unique<CDevicesTranscoder>();
        // LoadTranscoder may return from inside the element, at whatever level it had reached.
        // Restoring the saved position puts the cursor back on this Transcoder, so the next search
        // continues with its sibling.
        const auto position = xml.Save();
        const bool accepted = LoadTranscoder(xml, *transcoder);
        xml.Restore(position);
        if (!accepted) continue;
        DEVICES_LOG(INFO, "CDevices::LoadDevices", "Loaded transcoder ok: %s", transcoder->ID.c_str());
        // The map holds plain pointers and the list owns the objects. Moving the unique_ptr does
        // not move the object, so the pointer stays valid, but it must be taken before the move
        // empties the unique_ptr.
        m_TranscoderMap[transcoder->ID] = transcoder.get();
        m_Transcoders.push_back(std::move(transcoder));
    }
    xml.OutOfElem();
    return true;
}

// Fills either of two tables from sections of the same shape; the flag picks the setter and the
// order of the checks. That order only decides which attribute is logged when both are missing.
// Unlike a faulty codec, a faulty Set ends the whole load.
bool CDevices::LoadSets(CDevicesXmlCursor& xml, const char* section, const char* key, const char* value, bool mime) {
    if (!CheckTag(xml, section, false)) return false;
    xml.IntoElem();
    while (xml.FindElem("Set")) {
        // A MIME type Set names its "mime" first, an extension Set its "format".
        if (mime ? !CheckTag(xml, value, true) || !CheckTag(xml, key, true)
                 : !CheckTag(xml, key, true) || !CheckTag(xml, value, true))
            return false;
        if (mime)
            SetMimeType(xml.GetAttrib(key), xml.GetAttrib(value));
        else
            SetFileExtension(xml.GetAttrib(key), xml.GetAttrib(value));
    }
    xml.OutOfElem();
    return true;
}

bool CDevices::LoadCodecs(CDevicesXmlCursor& xml) {
    if (!CheckTag(xml, "Formats", false)) return false;
    xml.IntoElem();
    // One group: read its Codec children into the list and map, refusing a repeated id.
    auto loadGroup = [&xml](const char* group, auto& list, auto& map, auto load, const char* loaded) {
        xml.ResetMainPos();
        // An absent group is no fault: its list and map simply stay empty.
        if (!xml.FindElem(group)) return true;
        xml.IntoElem();
        while (xml.FindElem("Codec")) {
            using Codec = typename std::remove_reference_t<decltype(list)>::value_type::element_type;
            auto codec = std::make_unique<Codec>();
            const auto position = xml.Save();
            const bool accepted = load(xml, *codec);
            xml.Restore(position);
            // A refused codec is left out and the load continues. A Format that names its id will
            // later find it unknown, which costs the device containing that format.
            if (!accepted) continue;
            // Ids are compared within one group only. An id used for both a video and an audio
            // codec passes here, and LoadFormat then resolves it to the video codec.
            if (map.count(codec->id)) {
                DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "Codec id not unique: %s", codec->id.c_str());
                return false;
            }
            DEVICES_LOG(INFO, "CDevices::LoadDevices", loaded, codec->id.c_str());
            map[codec->id] = codec.get();
            list.push_back(std::move(codec));
        }
        xml.OutOfElem();
        return true;
    };
    // The loaders are static members, which is why the shared lambda can call them as plain
    // functions. The first group with a repeated id stops the others from being read.
    if (!loadGroup("Video", m_VideoCodecs, m_VideoCodecMap, &CDevices::LoadCodecVideo, "Loaded video codec ok: %s") ||
        !loadGroup("Audio", m_AudioCodecs, m_AudioCodecMap, &CDevices::LoadCodecAudio, "Loaded audio codec ok: %s") ||
        !loadGroup("Image", m_ImageCodecs, m_ImageCodecMap, &CDevices::LoadCodecImage, "Loaded image codec ok: %s"))
        return false;
    xml.OutOfElem();
    return true;
}

bool CDevices::LoadDeviceList(CDevicesXmlCursor& xml) {
    if (!CheckTag(xml, "Devices", false)) return false;
    xml.IntoElem();
    while (xml.FindElem("Device")) {
        auto device = std::make_unique<CDevice>();
        const auto position = xml.Save();
        const bool accepted = LoadDevice(xml, *device);
        xml.Restore(position);
        // A refused device is destroyed here with its formats and the pointers into them. The load
        // goes on, but fails at the end if the refused one was the required default "0".
        if (!accepted) continue;
        // A repeated ID is judged more severely than a faulty entry: it ends the load. Refused
        // devices do not count, since they never reach the map.
        if (m_DeviceMap.count(device->ID)) {
            DEVICES_LOG(SEVERE, "CDevices::LoadDevices", "Device id not unique: %s", device->ID.c_str());
            return false;
        }
        DEVICES_LOG(INFO, "CDevices::LoadDevices", "Loaded device ok: %s: %s", device->ID.c_str(),
                    device->DisplayName.c_str());
        m_DeviceMap[device->ID] = device.get();
        m_Devices.push_back(std::move(device));
    }
    xml.OutOfElem();
    return true;
}

bool CDevices::LoadTranscoder(CDevicesXmlCursor& xml, CDevicesTranscoder& transcoder) {
    if (!CheckTag(xml, "ID", true)) return false;
    transcoder.ID = xml.GetAttrib("ID");
    if (!EqualsNoCase(transcoder.ID, "ffmpeg")) {
        DEVICES_LOG(SEVERE, "CDevices::LoadTranscoder", "Transcoding engine unknown: %s", transcoder.ID.c_str());
        return false;
    }
    transcoder.Default = ParseBool(xml.GetAttrib("default"));
    // There is no matching OutOfElem on any path of this method; LoadTranscoders restores the
    // cursor position it saved.
    xml.IntoElem();
    if (!CheckTag(xml, "Command", false)) return false;
    transcoder.Command = xml.GetData();
    // All four placeholders must occur in the command, in any letter case and any order. A command
    // lacking one refuses the transcoder at load time.
    for (const char* placeholder : {"?EXEPATH", "?INPATH", "?PARAMS", "?OUTPATH"}) {
        if (tsm::str::FindNoCase(transcoder.Command, placeholder) == std::string::npos) {
            DEVICES_LOG(SEVERE, "CDevices::LoadTranscoder", "Transcoder missing %s", placeholder);
            return false;
        }
    }
    if (!LoadNameMap(xml, "Codec", "codec", transcoder.Codec) ||
        !LoadNameMap(xml, "Format", "format", transcoder.Format))
        return false;
    xml.ResetMainPos();
    while (xml.FindElem("Additional")) {
        const std::string id = xml.GetAttrib("id");
        const std::string data = xml.GetData();
        if (id.empty() || data.empty()) {
            DEVICES_LOG(SEVERE, "CDevices::LoadTranscoder", "Incorrect codec definition: id = %s, data = %s",
                        id.c_str(), data.c_str());
            return false;
        }
        transcoder.Additional[id] = data;
    }
    return true;
}

// Reads what the three codec kinds share. On success the cursor is back on the Codec element, so
// the callers can read further attributes or enter it again for their own children.
bool CDevices::LoadCodec(CDevicesXmlCursor& xml, CDevicesCodec& codec) {
    if (!CheckTag(xml, "id", true) || !CheckTag(xml, "codec", true)) return false;
    codec.id = xml.GetAttrib("id");
    codec.codec = xml.GetAttrib("codec");
    codec.encode = ParseBool(xml.GetAttrib("encode"));
    std::string system;
    if (HasAttrib(xml, "system", system)) {
        codec.system = SystemNumber(system);
        // Leaving out the attribute is fine and keeps the field's default, but a name outside the
        // four known systems refuses the codec.
        if (!codec.system) {
            DEVICES_LOG(SEVERE, "CDevices::LoadCodec", "Unknown system value: %s", system.c_str());
            return false;
        }
    }
    xml.IntoElem();
    std::string tags;
    if (ChildData(xml, "tags", tags)) {
        codec.tags = TagList(tags);
        // ChildData has left the cursor on the tags element, so "def" is read from there and not
        // from the Codec.
        codec.TagDefault = xml.GetAttrib("def");
    }
    xml.OutOfElem();
    return true;
}

bool CDevices::LoadCodecVideo(CDevicesXmlCursor& xml, CDevicesCodecVideo& codec) {
    if (!LoadCodec(xml, codec)) return false;
    std::string value;
    // An encoded h264 codec without these attributes gets level 41 and profile 77, any other gets
    // 0. The encode flag tested is that of the definition itself; an override made later in a
    // Format does not bring in these defaults.
    const bool encodedH264 = codec.encode && EqualsNoCase(codec.codec, "h264");
    codec.level = HasAttrib(xml, "level", value) ? ParseInt(value) : encodedH264 ? 41 : 0;
    codec.profile = HasAttrib(xml, "profile", value) ? ParseInt(value) : encodedH264 ? 77 : 0;
    xml.IntoElem();
    xml.ResetMainPos();
    if (xml.FindElem("Dimensions")) {
        codec.width = ParseInt(xml.GetAttrib("width"));
        codec.height = ParseInt(xml.GetAttrib("height"));
    }
    if (ChildData(xml, "Bitrate", value)) {
        codec.Bitrate = NumberList(value);
        // Both limits are attributes of the Bitrate element the cursor still stands on, and each
        // is 0 when absent. They are therefore read before the search for Framerate moves the
        // cursor.
        codec.BitrateMin = ParseInt(xml.GetAttrib("min"));
        codec.BitrateDefault = ParseInt(xml.GetAttrib("def"));
    }
    if (ChildData(xml, "Framerate", value)) codec.Framerate = RateList(value);
    xml.OutOfElem();
    return true;
}

bool CDevices::LoadCodecAudio(CDevicesXmlCursor& xml, CDevicesCodecAudio& codec) {
    if (!LoadCodec(xml, codec)) return false;
    xml.IntoElem();
    std::string value;
    // The three lists are independent and optional; one whose element is missing stays empty.
    if (ChildData(xml, "Bitrate", value)) codec.Bitrate = NumberList(value);
    if (ChildData(xml, "Samplerate", value)) codec.Samplerate = NumberList(value);
    if (ChildData(xml, "Channels", value)) codec.Channels = NumberList(value);
    xml.OutOfElem();
    return true;
}

bool CDevices::LoadCodecImage(CDevicesXmlCursor& xml, CDevicesCodecImage& codec) {
    if (!LoadCodec(xml, codec)) return false;
    xml.IntoElem();
    xml.ResetMainPos();
    if (xml.FindElem("Dimensions")) {
        codec.width = ParseInt(xml.GetAttrib("width"));
        codec.height = ParseInt(xml.GetAttrib("height"));
        codec.minwidth = ParseInt(xml.GetAttrib("minwidth"));
        codec.minheight = ParseInt(xml.GetAttrib("minheight"));
        codec.exact = ParseBool(xml.GetAttrib("exact"));
        codec.background = ParseHex(xml.GetAttrib("background"));
    }
    std::string value;
    if (ChildData(xml, "PixelFormats", value)) {
        // The full-range and the plain pixel format of the FFmpeg libraries.
        for (const std::string& name : NameList(value)) {
            // Each known name adds two numbers in file order, the full-range one first:
            // "yuv420p|yuv444p" gives {12, 0, 14, 5}. Names that match none of the three are
            // skipped without a log line.
            if (EqualsNoCase(name, "yuv420p"))
                codec.PixelFormats.insert(codec.PixelFormats.end(), {12, 0});
            else if (EqualsNoCase(name, "yuv422p"))
                codec.PixelFormats.insert(codec.PixelFormats.end(), {13, 4});
            else if (EqualsNoCase(name, "yuv444p"))
                codec.PixelFormats.insert(codec.PixelFormats.end(), {14, 5});
        }
    }
    xml.OutOfElem();
    return true;
}

// The cursor's level matters throughout. Description is entered for Details, left to read its own
// attributes, then entered again for Identity, Advanced and Subtitles. Only after the last
// OutOfElem are the format groups and the preferences, which are its siblings, within reach. Any
// false return discards the device.
bool CDevices::LoadDevice(CDevicesXmlCursor& xml, CDevice& device) {
    if (!CheckTag(xml, "ID", true)) return false;
    device.ID = xml.GetAttrib("ID");
    xml.IntoElem();
    if (!CheckTag(xml, "Description", false)) return false;
    xml.IntoElem();
    // The result is ignored on purpose of form: Details is optional and the field stays as it was
    // without it.
    ChildData(xml, "Details", device.Details);
    xml.OutOfElem();
    if (!CheckTag(xml, "manufacturer", true)) return false;
    device.manufacturer = xml.GetAttrib("manufacturer");
    device.model = xml.GetAttrib("model");
    device.DisplayName = device.manufacturer;
    if (!device.model.empty()) device.DisplayName += " " + device.model;
    size_t slot = 0;
    for (const std::string& name : NameList(xml.GetAttrib("system"))) {
        if (slot == device.system.size()) {
            DEVICES_LOG(WARNING, "CDevices::LoadDevice", "Systems past the fifth ignored in device: %s",
                        device.ID.c_str());
            break;
        }
        const int system = SystemNumber(name);
        if (!system) DEVICES_LOG(SEVERE, "CDevices::LoadDevice", "Unknown system in device: %s", name.c_str());
        // An unknown system is logged but still takes its slot, as 0, so the ones after it keep
        // their positions: "PAL|X|NTSC" gives 1, 0, 2. The positions must hold because the n-th
        // DLNA name of a format belongs to the n-th system.
        device.system[slot++] = system;
    }

    xml.IntoElem();
    xml.ResetMainPos();
    if (xml.FindElem("Identity")) {
        device.useragent = xml.GetAttrib("useragent");
        device.xavclient = xml.GetAttrib("xavclient");
        device.IdentityModel = xml.GetAttrib("model");
        device.IdentityName = xml.GetAttrib("name");
        device.tsm = xml.GetAttrib("tsm");
        // Called after the identity texts are all set, and only for a device that has an Identity
        // element.
        device.CompilePatterns();
    }
    xml.ResetMainPos();
    if (xml.FindElem("Advanced")) {
        std::string value;
        static const std::pair<const char*, bool CDevice::*> kFlags[] = {
            {"canrotateimages", &CDevice::canrotateimages},
            {"dlnapi", &CDevice::dlnapi},
            {"seektime", &CDevice::seektime},
            {"seekbytes", &CDevice::seekbytes},
            {"multiplestreams", &CDevice::multiplestreams},
            {"xms", &CDevice::xms},
            {"nosoaplimit", &CDevice::nosoaplimit},
            {"dlnaflags", &CDevice::dlnaflags},
            {"dlnaseekonly", &CDevice::dlnaseekonly},
            {"folderthumbs", &CDevice::folderthumbs},
            {"extts", &CDevice::extts},
            {"forced", &CDevice::forced},
            {"forcedlna", &CDevice::forcedlna},
            {"exttags", &CDevice::exttags},
        };
        // An absent attribute leaves the default of CDevice in place, whereas an explicit "0"
        // switches the flag off. A new flag needs only a row in the table.
        for (const auto& [name, field] : kFlags) {
            if (HasAttrib(xml, name, value)) device.*field = ParseBool(value);
        }
        // "sizetrick" sets all three, and each of the three, when present, overrides it.
        if (HasAttrib(xml, "sizetrick", value))
            device.sizetrickvideo = device.sizetrickaudio = device.sizetrickimage = ParseInt(value);
        // This table must be applied after "sizetrick", or the general value would overwrite the
        // specific ones. With sizetrick="2" and sizetrickaudio="0" the result is 2 for video, 0
        // for audio and 2 for images.
        static const std::pair<const char*, int CDevice::*> kNumbers[] = {
            {"sizetrickvideo", &CDevice::sizetrickvideo},
            {"sizetrickaudio", &CDevice::sizetrickaudio},
            {"sizetrickimage", &CDevice::sizetrickimage},
            {"fileext", &CDevice::fileext},
            {"dlnaci", &CDevice::dlnaci},
            {"waitbytes", &CDevice::waitbytes},
            {"waitseconds", &CDevice::waitseconds},
            {"statusseconds", &CDevice::statusseconds},
        };
        for (const auto& [name, field] : kNumbers) {
            if (HasAttrib(xml, name, value)) device.*field = ParseInt(value);
        }
        // Values outside 2 to 90 are replaced by 5, not moved to the nearest limit: both 1 and 91
        // become 5.
        if (device.statusseconds < 2 || device.statusseconds > 90) device.statusseconds = 5;
        // These fields are 64 bits wide and have their own table, so limits above 2147483647 are
        // kept instead of being cut to the int range.
        static const std::pair<const char*, long long CDevice::*> kSizes[] = {
            {"maxsizev", &CDevice::maxsizev}, {"maxsizea", &CDevice::maxsizea}, {"maxsizei", &CDevice::maxsizei}};
        for (const auto& [name, field] : kSizes) {
            if (HasAttrib(xml, name, value)) device.*field = ParseInt64(value);
        }
        // The stored number is the position in this list: "sony" is 1 and "samsung" is 3. An
        // unknown name gives 0 without a log line. Add new names at the end only.
        if (HasAttrib(xml, "type", value))
            device.type = NameNumber(value, {"sony", "lg", "samsung", "microsoft", "revo", "reciva", "pcha", "pchc",
                                             "sharp", "vizio", "sagem"});
        if (HasAttrib(xml, "description", value))
            device.description = NameNumber(value, {"xbox360", "dlink", "samsung", "samsungnodcm", "ps3"});
    }
    xml.ResetMainPos();
    if (xml.FindElem("Subtitles")) {
        for (const std::string& name : NameList(xml.GetAttrib("external"))) {
            static const std::pair<const char*, unsigned> kTypes[] = {{"SRT", 0x1},  {"SMI", 0x2},    {"SUB", 0x4},
                                                                      {"ASS", 0x40}, {"MDVD", 0x100}, {"IDX", 0x200}};
            bool known = false;
            for (const auto& [type, bit] : kTypes) {
                if (EqualsNoCase(name, type)) {
                    // Each type adds its bit, so "SRT|ASS" gives 0x1 | 0x40 = 0x41.
                    device.external |= bit;
                    known = true;
                }
            }
            if (EqualsNoCase(name, "disable")) {
                // This assigns instead of adding, so it wipes the types named before it:
                // "SRT|disable" leaves just 0x10000.
                device.external = 0x10000;
                known = true;
            }
            if (!known)
                DEVICES_LOG(SEVERE, "CDevices::LoadDevice", "Unknown subtitle type in device: %s", name.c_str());
        }
    }
    xml.OutOfElem();  // back among the children of the Device

    // A fault in any format of any kind refuses the whole device.
    if (!LoadFormats(xml, device, kVideo) || !LoadFormats(xml, device, kAudio) || !LoadFormats(xml, device, kImage))
        return false;

    xml.ResetMainPos();
    if (xml.FindElem("TranscodingPreference")) {
        xml.IntoElem();
        while (xml.FindElem("Set")) {
            if (!CheckTag(xml, "from", true) || !CheckTag(xml, "to", true)) return false;
            auto preference = std::make_unique<CDevicesTranscodingPreference>();
            preference->from = xml.GetAttrib("from");
            preference->to = xml.GetAttrib("to");
            // Only a positive number forces; a negative one does not, unlike with ParseBool.
            preference->force = ParseInt(xml.GetAttrib("force")) > 0;
            preference->channels = ParseInt(xml.GetAttrib("channels"));
            // The preferences keep the order of the file. The cursor is left inside this element,
            // and LoadDeviceList puts it back.
            device.TranscodingPreferences.push_back(std::move(preference));
        }
    }
    return true;
}

// Handles one of the three groups, with the references below selecting the matching members of the
// device. An absent group is accepted and leaves them unchanged.
bool CDevices::LoadFormats(CDevicesXmlCursor& xml, CDevice& device, int kind) {
    static const char* const kGroups[] = {"Video", "Audio", "Image"};
    auto& formats = kind == kVideo ? device.VideoFormats : kind == kAudio ? device.AudioFormats : device.ImageFormats;
    auto& map = kind == kVideo ? device.VideoFormatMap : kind == kAudio ? device.AudioFormatMap : device.ImageFormatMap;
    CDevicesFormat*& defaultFormat = kind == kVideo   ? device.DefaultVideoFormat
                                     : kind == kAudio ? device.DefaultAudioFormat
                                                      : device.DefaultImageFormat;
    xml.ResetMainPos();
    if (!xml.FindElem(kGroups[kind])) return true;
    xml.IntoElem();
    while (xml.FindElem("Format")) {
        auto format = std::make_unique<CDevicesFormat>();
        const auto position = xml.Save();
        const bool accepted = LoadFormat(xml, *format);
        xml.Restore(position);
        // Unlike transcoders and codecs, a faulty format is not skipped: it fails the group and
        // with it the device.
        if (!accepted) return false;
        if (map.count(format->id)) {
            DEVICES_LOG(SEVERE, "CDevices::LoadDevice", "Format id not unique: %s", format->id.c_str());
            return false;
        }
        // The last encodable default wins; without one, the first encodable format.
        if (format->encode && (format->Default || !defaultFormat)) defaultFormat = format.get();
        // Only the Image group can supply the thumbnail format. If several are marked, the last
        // one wins, whether or not it is encodable.
        if (kind == kImage && EqualsNoCase(format->special, "thumbnail")) device.ThumbnailFormat = format.get();
        map[format->id] = format.get();
        formats.push_back(std::move(format));
    }
    xml.OutOfElem();
    return true;
}

bool CDevices::LoadFormat(CDevicesXmlCursor& xml, CDevicesFormat& format) {
    if (!CheckTag(xml, "id", true) || !CheckTag(xml, "format", true)) return false;
    format.id = xml.GetAttrib("id");
    format.format = xml.GetAttrib("format");
    // An explicit "mime" takes precedence; otherwise the type comes from the table that LoadSets
    // filled, which must therefore be loaded before the devices.
    if (!HasAttrib(xml, "mime", format.mime)) format.mime = GetMime(format.format);
    size_t slot = 0;
    for (const std::string& name : NameList(xml.GetAttrib("dlna"))) {
        if (slot == format.dlna.size()) {
            DEVICES_LOG(WARNING, "CDevices::LoadFormat", "DLNA names past the fifth ignored in format: %s",
                        format.id.c_str());
            break;
        }
        // The name's position is kept, since it pairs the name with the device's system in the
        // same slot.
        format.dlna[slot++] = name;
    }
    // The attribute must be present and not empty even to say no, so a format that cannot be
    // encoded needs encode="0".
    if (!CheckTag(xml, "encode", true)) return false;
    format.encode = ParseBool(xml.GetAttrib("encode"));
    // Asked only for its log line: an encodable container should have an extension.
    if (format.encode) GetFileExtension(format.format);
    format.Default = ParseBool(xml.GetAttrib("default"));
    format.special = xml.GetAttrib("special");
    format.flags = ParseInt(xml.GetAttrib("flags"));
    format.dlnaflags = xml.GetAttrib("dlnaflags");
    format.exclude = xml.GetAttrib("exclude");
    format.dynsize = ParseBool(xml.GetAttrib("dynsize"));

    xml.IntoElem();
    while (xml.FindElem("Codec")) {
        if (!CheckTag(xml, "id", true)) return false;
        std::string value;
        const bool hasMinLevel = HasAttrib(xml, "minlevel", value);
        // The number is parsed at once because the next HasAttrib call overwrites the shared text.
        // The separate flag tells an explicit 0 from an absent attribute, so only a stated level
        // overrides the codec's own.
        const int minlevel = hasMinLevel ? ParseInt(value) : 0;
        const bool hasEncode = HasAttrib(xml, "encode", value);
        const bool encode = hasEncode && ParseBool(value);
        // One Codec element may name several ids, and its overrides then apply to the copy made
        // for each of them.
        for (const std::string& id : NameList(xml.GetAttrib("id"))) {
            // The maps are tried in the order video, audio, image, whatever group the format is
            // in, so a video container collects its audio codecs here too. The minimum level
            // applies to video copies only, and the encode override to video and audio copies.
            if (auto video = m_VideoCodecMap.find(id); video != m_VideoCodecMap.end()) {
                AddCopy(format.VideoCodecs, *video->second);
                if (hasMinLevel) format.VideoCodecs.back()->minlevel = minlevel;
                if (hasEncode) format.VideoCodecs.back()->encode = encode;
            } else if (auto audio = m_AudioCodecMap.find(id); audio != m_AudioCodecMap.end()) {
                AddCopy(format.AudioCodecs, *audio->second);
                if (hasEncode) format.AudioCodecs.back()->encode = encode;
            } else if (auto image = m_ImageCodecMap.find(id); image != m_ImageCodecMap.end()) {
                AddCopy(format.ImageCodecs, *image->second);
            } else {
                // An id is also unknown when its definition was refused in LoadCodecs, so one
                // faulty codec can cost each device that names it.
                DEVICES_LOG(SEVERE, "CDevices::LoadFormat", "Unknown codec id in format: %s", id.c_str());
                return false;
            }
        }
    }
    return true;
}
