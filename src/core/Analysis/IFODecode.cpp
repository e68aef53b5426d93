// Decoding the loaded IFO tables into the title set's record. A count that runs
// past its table is cut where the table ends, with one "Length error" for it.
#include <algorithm>

#include "core/Analysis/DVDMovie.h"
#include "core/Analysis/IFO.h"
#include "platform/runtime/StringUtil.h"

namespace CDVD {

namespace {

// What the format allows at most.
constexpr int kMaxAudioStreams = 8;
constexpr int kMaxSubPictureStreams = 32;
// A program chain's header up to its three table offsets.
constexpr size_t kProgramChainHeader = 0xEC;
// Cells of all program chains together: far beyond a real title set, whose
// chains could otherwise all point at one chain of 255 cells 65535 times.
constexpr size_t kMaxProgramChainCells = size_t{1} << 18;
// Entries of the cell-address table; real title sets hold hundreds.
constexpr size_t kMaxCellAddresses = size_t{1} << 16;

// For codes whose bit field is wider than the list of texts; an index past the end gives an empty
// text.
const char* Pick(const char* const* texts, size_t count, unsigned index) { return index < count ? texts[index] : ""; }

}  // namespace

// Unpacks two attribute bytes bit by bit. A first byte of 0x4C, for example, has coding 1,
// standard 0 and aspect 3, which gives "MPEG 2", "NTSC" and "16:9", and its clear bit 1 sets
// AutomaticPanScan to "yes".
void CIFO::DecodeVideo(size_t offset) {
    const Table& header = m_Tables[kMAT];
    const uint8_t first = header.U8(offset);
    const uint8_t second = header.U8(offset + 1);
    const unsigned coding = first >> 6;
    const unsigned standard = (first >> 4) & 0x03;
    // The two text lists below have two entries each, so higher codes must leave here; the movie's
    // video record then stays as it was.
    if (coding > 1 || standard > 1) return;
    const bool ntsc = standard == 0;

    static const char* const kCodings[] = {"MPEG 1", "MPEG 2"};
    static const char* const kStandards[] = {"NTSC", "PAL"};
    static const char* const kAspects[] = {"4:3", "reserved1", "reserved2", "16:9"};
    static const char* const kNTSCResolutions[] = {"720x480", "704x480", "352x480", "352x240"};
    static const char* const kPALResolutions[] = {"720x576", "704x576", "352x576", "352x288"};
    static const char* const kLetterboxes[] = {"no", "no", "auto", "not auto"};
    CVideo& video = m_Movie->Video;
    video.Coding = kCodings[coding];
    video.Standard = kStandards[standard];
    video.Aspect = kAspects[(first >> 2) & 0x03];
    video.AutomaticPanScan = (first & 0x02) ? "no" : "yes";
    video.Captions6 = ntsc && (second & 0x40) ? "data present" : "";
    video.Captions7 = ntsc && (second & 0x80) ? "data present" : "";
    // Codes 4 to 7 name no resolution.
    video.Resolution = Pick(ntsc ? kNTSCResolutions : kPALResolutions, 4, (second >> 3) & 0x07);
    // Joins one bit of each byte into an index from 0 to 3: bit 2 of the second byte counts 2, bit
    // 0 of the first counts 1. With the former set and the latter clear the text is "auto".
    video.Letterbox = kLetterboxes[((second >> 2) & 0x01) * 2 + (first & 0x01)];
    video.Source = ntsc ? "" : ((second & 0x01) ? "film" : "camera");
}

// Reads a 16-bit count at 0x202 and then records of 8 bytes from 0x204. With the count cut to 8
// the last record ends at 0x243, well inside the header sector.
void CIFO::DecodeAudio() {
    const Table& header = m_Tables[kMAT];
    int count = header.U16(0x202);
    if (count > kMaxAudioStreams) {
        LengthError(kMAT);
        count = kMaxAudioStreams;
    }
    static const char* const kCodings[] = {"AC3", "???", "MPEG1", "MPEG2ext", "LPCM", "???", "DTS", "SDDS"};
    static const char* const kApplicationModes[] = {"", "karaoke", "surround", ""};
    static const char* const kQuantizations[] = {"16bit", "20bit", "24bit", ""};
    static const char* const kCodeExtensions[] = {
        "", "normal", "visually impaired", "director's comments", "alternate director's comments", "", "", ""};
    for (int i = 0; i < count; ++i) {
        const size_t at = 0x204 + 8 * static_cast<size_t>(i);
        const uint8_t first = header.U8(at);
        const uint8_t second = header.U8(at + 1);
        CAudioStream stream;
        stream.Language = GetLanguageName(header.U8(at + 2), header.U8(at + 3));
        stream.CodingMode = first >> 5;
        // Works out the ids under which the stream's packets are found in the program stream. MPEG
        // audio has a stream id of its own; the other codings share 0xBD and are told apart by the
        // substream id. Stream 2 gets substream 0x82 as AC3, 0xA2 as LPCM and 0x8A as DTS, while
        // as MPEG1 it gets stream id 0xC2.
        switch (stream.CodingMode) {
            case 0:
            case 1:
                stream.StreamID = 0xBD;
                stream.SubstreamID = static_cast<uint8_t>(0x80 + i);
                break;
            case 2:
                stream.StreamID = static_cast<uint8_t>(0xC0 + i);
                break;
            case 3:
                stream.StreamID = static_cast<uint8_t>(0xC8 + i);
                break;
            case 4:
                stream.StreamID = 0xBD;
                stream.SubstreamID = static_cast<uint8_t>(0xA0 + i);
                break;
            default:
                stream.StreamID = 0xBD;
                stream.SubstreamID = static_cast<uint8_t>(0x88 + i);
                break;
        }
        // The channel count is stored less one, so a field of 5 is shown as 6Ch. CodingMode comes
        // from three bits and therefore stays inside the eight texts.
        stream.Description = tsm::str::Format("%s(%dCh)%s", kCodings[stream.CodingMode], (second & 0x07) + 1,
                                              (first & 0x10) ? "+multichannel" : "");
        stream.SampleRate = (second & 0x30) ? "96kHz" : "48kHz";
        stream.ApplicationMode = kApplicationModes[first & 0x03];
        stream.Quantization = kQuantizations[second >> 6];
        stream.CodeExtension = kCodeExtensions[header.U8(at + 5) & 0x07];
        m_Movie->Audio.Streams.push_back(std::move(stream));
    }
}

// Follows the same plan as DecodeAudio, with the count at 0x254 and records of 6 bytes from 0x256.
void CIFO::DecodeSubPictures() {
    const Table& header = m_Tables[kMAT];
    int count = header.U16(0x254);
    if (count > kMaxSubPictureStreams) {
        LengthError(kMAT);
        count = kMaxSubPictureStreams;
    }
    static const char* const kCodeExtensions[] = {"",
                                                  "normal",
                                                  "large",
                                                  "children",
                                                  "",
                                                  "normal captions",
                                                  "large captions",
                                                  "childrens captions",
                                                  "",
                                                  "forced",
                                                  "",
                                                  "",
                                                  "",
                                                  "director comments",
                                                  "large director comments",
                                                  "director comments for children"};
    for (int i = 0; i < count; ++i) {
        const size_t at = 0x256 + 6 * static_cast<size_t>(i);
        CSubPictureStream stream;
        // The cut to 32 streams keeps these ids between 0x20 and 0x3F.
        stream.SubstreamID = static_cast<uint8_t>(0x20 + i);
        // The language bytes count only when the type bits are 1; otherwise Language keeps its
        // default.
        if ((header.U8(at) & 0x03) == 1) stream.Language = GetLanguageName(header.U8(at + 2), header.U8(at + 3));
        // The whole byte is the index here, without a mask, so values from 16 up must go through
        // Pick.
        stream.CodeExtension = Pick(kCodeExtensions, 16, header.U8(at + 5));
        m_Movie->SubPicture.Streams.push_back(std::move(stream));
    }
}

// Takes the first map that holds entries and ignores the rest. The table starts with a count and,
// from offset 8, one 4-byte offset per map; each map is a 4-byte head followed by 4-byte entries.
void CIFO::DecodeTimeMap() {
    const Table& table = m_Tables[kTMAPTI];
    // One past the last byte, so the checks below compare against an exclusive end.
    const size_t end = TableEnd(kTMAPTI, 4) + 1;
    const unsigned count = table.U16(0);
    for (unsigned i = 0; i < count; ++i) {
        const size_t at = 8 + 4 * static_cast<size_t>(i);
        if (at + 4 > end) {
            LengthError(kTMAPTI);
            break;
        }
        const size_t start = table.U32(at);
        size_t stop = end;
        // A map has no length of its own: it runs to the start of the next one, and the last map
        // runs to the end of the table.
        if (i + 1 < count && at + 8 <= end) stop = table.U32(at + 4);
        // A map with bad bounds is skipped and the next one tried, whereas an offset list that
        // runs out ends the loop above.
        if (start >= end || stop > end) {
            LengthError(kTMAPTI);
            continue;
        }
        // Nothing follows the head, or the next offset lies before this one, so there are no
        // entries to take.
        if (stop <= start + 4) continue;
        CTimeMapTable& map = *m_Movie->TimeMap;
        map.TimeUnit = table.U8(start);
        // The list begins with a 0 for the start of the title, as the stored entries begin one
        // time unit later. A map from 16 to 32 has entries at 20, 24 and 28 and so yields four
        // values.
        map.Entries.assign(1, 0);
        // The top bit of an entry is a flag and not part of the sector number, so 0x80000123 is
        // kept as 0x123.
        for (size_t entry = start + 4; entry + 4 <= stop; entry += 4)
            map.Entries.push_back(table.U32(entry) & 0x7FFFFFFF);
        break;
    }
}

// Turns each entry of the chain list into one unit. The entries are 8 bytes long and start at
// offset 8, with the chain's offset in their second half, hence 12 + 8 * i. The first bad entry
// ends the loop, and the units found before it stay.
void CIFO::DecodeProgramChains() {
    const Table& table = m_Tables[kPGCI];
    const unsigned count = table.U16(0);
    size_t cells = 0;
    for (unsigned i = 0; i < count; ++i) {
        const size_t at = 12 + 8 * static_cast<size_t>(i);
        // An entry outside the table gets the table's size as its start, so the header check below
        // rejects it together with chains that are cut off.
        const size_t start = table.Has(at, 4) ? table.U32(at) : table.data.size();
        if (!table.Has(start, kProgramChainHeader)) {
            LengthError(kPGCI);
            break;
        }
        // Tested with the count the chain claims, before its cells are built, so the limit holds
        // even for the last chain added.
        if (cells + table.U8(start + 3) > kMaxProgramChainCells) {
            LengthError(kPGCI);
            break;
        }
        CUnit unit;
        unit.Index = static_cast<int>(i);
        DecodeProgramChain(table, start, unit);
        cells += unit.Cells.size();
        m_Movie->UnitManager->Units.push_back(std::move(unit));
    }
}

// Fills one unit from the chain at start; the caller has checked that the fixed header fits. The
// program map, playback and position lists are found through 16-bit offsets relative to the chain,
// and these may point anywhere, so each list is measured against the table's size before use.
void CIFO::DecodeProgramChain(const Table& table, size_t start, CUnit& unit) {
    const uint8_t index = static_cast<uint8_t>(unit.Index);
    uint8_t time[4] = {table.U8(start + 4), table.U8(start + 5), table.U8(start + 6), table.U8(start + 7)};
    unit.PlaybackTime = BCDTimeToSeconds(time);
    // Eight 2-byte entries: the top bit marks a stream as present and the low three bits give its
    // number. A later chain overwrites what an earlier one set for the same stream.
    for (size_t k = 0; k < 8; ++k) {
        const uint8_t control = table.U8(start + 0x0C + 2 * k);
        if (control & 0x80) m_Movie->Audio.Control[control & 0x07] = index;
    }
    for (size_t k = 0; k < 32; ++k) {
        const size_t at = start + 0x1C + 4 * k;
        if (!(table.U8(at) & 0x80)) continue;
        // One entry names a stream for each of four display modes, and the present bit stands in
        // the first byte alone, so all four bytes are taken once it is set. The mask keeps the
        // number below 32.
        for (size_t b = 0; b < 4; ++b) m_Movie->SubPicture.Control[table.U8(at + b) & 0x1F] = index;
    }

    const size_t size = table.data.size();
    const size_t programMap = start + table.U16(start + 0xE6);
    const size_t playback = start + table.U16(start + 0xE8);
    const size_t positions = start + table.U16(start + 0xEA);

    const size_t programs = table.U8(start + 2);
    const size_t programsHeld = std::min(programs, programMap < size ? size - programMap : 0);
    const size_t cells = table.U8(start + 3);
    // A cell needs both its 24-byte playback entry and its 4-byte position entry, so the shorter
    // list decides. With 100 bytes left for playback and 12 for positions, 4 and 3 entries fit,
    // and 3 cells are kept. A list that starts past the end counts as empty, which also keeps the
    // subtraction from wrapping.
    const size_t cellsHeld =
        std::min({cells, playback < size ? (size - playback) / 24 : 0, positions < size ? (size - positions) / 4 : 0});
    if (programsHeld < programs || cellsHeld < cells) LengthError(kPGCI);

    unit.Programs = static_cast<int>(programsHeld);
    for (size_t p = 0; p < programsHeld; ++p) unit.ProgramMap.push_back(table.U8(programMap + p));

    // An id of 0 is replaced by the one before it plus 1, so stored ids 0, 0, 5, 0 become 1, 2, 5,
    // 6. Both counters start at 0 for each chain and take over the ids that are present.
    uint16_t previousVOB = 0;
    uint16_t previousCell = 0;
    for (size_t k = 0; k < cellsHeld; ++k) {
        const size_t entry = playback + 24 * k;
        const size_t position = positions + 4 * k;
        CCell cell;
        cell.Index = static_cast<int>(k);
        cell.Category = table.U8(entry);
        uint8_t cellTime[4] = {table.U8(entry + 4), table.U8(entry + 5), table.U8(entry + 6), table.U8(entry + 7)};
        cell.Duration = BCDTimeToSeconds(cellTime);
        cell.FirstSector = table.U32(entry + 8);
        cell.LastSector = table.U32(entry + 20);
        cell.Sectors = cell.FirstSector < cell.LastSector ? cell.LastSector - cell.FirstSector + 1 : 0;
        cell.VOBID = table.U16(position);
        if (cell.VOBID == 0) cell.VOBID = static_cast<uint16_t>(previousVOB + 1);
        cell.CellID = table.U8(position + 3);
        if (cell.CellID == 0) cell.CellID = static_cast<uint16_t>(previousCell + 1);
        previousVOB = cell.VOBID;
        previousCell = cell.CellID;
        unit.Cells.push_back(cell);
    }
}

// Entries of 12 bytes follow an 8-byte head. As end is the last byte's offset, the count is (end -
// 7) / 12: an end of 31 gives 2 entries, at 8 and at 20.
void CIFO::DecodeCellAddresses() {
    const Table& table = m_Tables[kTitleCellAddr];
    const size_t end = TableEnd(kTitleCellAddr, 4);
    // Without a whole head the unsigned subtraction below would wrap to a huge count.
    if (end < 7) {
        LengthError(kTitleCellAddr);
        return;
    }
    size_t count = (end - 7) / 12;
    if (count > kMaxCellAddresses) {
        LengthError(kTitleCellAddr);
        count = kMaxCellAddresses;
    }
    for (size_t k = 0; k < count; ++k) {
        const size_t at = 8 + 12 * k;
        CCell cell;
        cell.Index = static_cast<int>(k);
        cell.VOBID = table.U16(at);
        cell.CellID = table.U8(at + 2);
        cell.FirstSector = table.U32(at + 4);
        cell.LastSector = table.U32(at + 8);
        cell.Sectors = cell.LastSector - cell.FirstSector + 1;
        m_Movie->UnitManager->CellAddresses.push_back(cell);
    }
}

// The map is a 4-byte end address followed by one 4-byte sector per VOBU. An end of 11 gives (11 -
// 3) / 4 = 2 entries, at 4 and at 8.
void CIFO::DecodeAddressMap() {
    const Table& table = m_Tables[kTitleVOBUAddrMap];
    const size_t end = TableEnd(kTitleVOBUAddrMap, 0);
    if (end < 3) {
        LengthError(kTitleVOBUAddrMap);
        return;
    }
    const size_t count = (end - 3) / 4;
    std::vector<uint32_t>& entries = m_Movie->AddressMap->Entries;
    // The count comes from the loaded size and not from the file's claim alone, so the memory
    // asked for here stays within the table's length limit.
    entries.reserve(count);
    for (size_t k = 0; k < count; ++k) entries.push_back(table.U32(4 + 4 * k));
}

}  // namespace CDVD
