// Opening an IFO file and loading its tables.
#include "core/Analysis/IFO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "core/Analysis/DVDMovie.h"
#include "platform/runtime/StringUtil.h"

namespace CDVD {

namespace {

// Indexed by Slot when a message names its table, so the order must follow that enum; the empty
// text stands for kUnnamed.
constexpr const char* kSlotNames[CIFO::kSlotCount] = {"MAT",
                                                      "PTT_SRPT",
                                                      "PGCI",
                                                      "MENU_PGCI",
                                                      "TMAPTI",
                                                      "MENU_CELL-ADDR",
                                                      "MENU_VOBU_ADDR_MAP",
                                                      "TITLE_CELL_ADDR",
                                                      "TITLE_VOBU_ADDR_MAP",
                                                      ""};

constexpr size_t kSectorSize = 2048;
// Real tables stay far below this; a sparse file could otherwise ask for gigabytes.
constexpr uint64_t kMaxTableLength = 16 * 1024 * 1024;

}  // namespace

// Read closes the descriptor itself and sets it back to -1, so this acts when an exception left
// Read early.
CIFO::~CIFO() {
    if (m_File >= 0) ::close(m_File);
}

void CIFO::AddMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = tsm::str::FormatV(format, args);
    va_end(args);
    // The file name is data: it goes in after the formatting, never into the format.
    m_Messages->push_back(m_Name + " : " + message);
}

// Works in two phases: the header and tables are copied into memory and the file is closed, then
// the decoders run on those copies. Each decoder is gated by the m_Loaded flag of its slot, so a
// missing table skips its own step and the others still run. The movie must not be null, as it is
// used at once.
void CIFO::Read(const std::string& path, CMovie* movie) {
    m_Movie = movie;
    m_Name = path.substr(path.rfind('/') + 1);
    // Any file may turn out to be a title set, whatever it was read as.
    if (!m_Movie->TimeMap) m_Movie->TimeMap = std::make_unique<CTimeMapTable>();
    if (!m_Movie->UnitManager) m_Movie->UnitManager = std::make_unique<CUnitManager>();
    if (!m_Movie->AddressMap) m_Movie->AddressMap = std::make_unique<CAddressMap>();

    // Non-blocking, so a FIFO under an IFO's name cannot hold the reader; only a
    // regular file is read.
    m_File = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Filled by fstat, and read below only when m_File is still open, which means that fstat
    // succeeded.
    struct stat info;
    if (m_File >= 0 && (::fstat(m_File, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(m_File);
        m_File = -1;
    }
    if (m_File < 0) {
        AddMessage("file open error");
    } else {
        m_FileSize = static_cast<uint64_t>(info.st_size);
        if (LoadHeader()) {
            m_Movie->IFOSize = static_cast<uint32_t>(m_FileSize);
            const Table& header = m_Tables[kMAT];
            // Comparing 12 bytes cannot run past the data, because LoadHeader makes the buffer a
            // full sector even for a file of one byte.
            if (std::memcmp(header.data.data(), "DVDVIDEO-VTS", 12) == 0) {
                m_Kind = kTitleSet;
            } else if (std::memcmp(header.data.data(), "DVDVIDEO-VMG", 12) == 0) {
                m_Kind = kVideoManager;
            } else {
                AddMessage("IFO Hdr error");
            }
            // The header gives the place of each table as a sector number. For other kinds no
            // table is loaded here, so the table decoders below stay idle.
            if (m_Kind == kTitleSet) {
                ReadTable(header.U32(0xCC), kPGCI);
                ReadTable(header.U32(0xD4), kTMAPTI);
                ReadTable(header.U32(0xE0), kTitleCellAddr);
                ReadTable(header.U32(0xE4), kTitleVOBUAddrMap);
            }
        }
        ::close(m_File);
        m_File = -1;
    }

    // The video attributes lie at 0x200 in a title set's header and at 0x100 otherwise.
    if (m_Loaded[kMAT]) DecodeVideo(m_Kind == kTitleSet ? 0x200 : 0x100);
    if (m_Kind == kTitleSet && m_Loaded[kMAT]) {
        DecodeAudio();
        DecodeSubPictures();
    }
    if (m_Kind == kTitleSet && m_Loaded[kTMAPTI]) DecodeTimeMap();
    if (m_Loaded[kPGCI]) DecodeProgramChains();
    if (m_Loaded[kTitleCellAddr]) DecodeCellAddresses();
    if (m_Loaded[kTitleVOBUAddrMap]) DecodeAddressMap();
}

bool CIFO::LoadHeader() {
    if (m_FileSize == 0) {
        AddMessage("null record entry in %s", kSlotNames[kMAT]);
        return false;
    }
    // The whole sector, zeroed: fields past the end of a short file read as 0.
    Table& header = m_Tables[kMAT];
    header.data.assign(kSectorSize, 0);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kSectorSize, m_FileSize));
    const size_t read = ReadAt(0, header.data.data(), length);
    // A short read is reported but still counts as loaded, since the bytes that did not arrive are
    // zero and can be decoded.
    if (read < length)
        AddMessage("Eof error record %s (%d/%d)", kSlotNames[kMAT], static_cast<int>(length), static_cast<int>(read));
    m_Loaded[kMAT] = true;
    return true;
}

// Reads one sector first, because the table's own length stands in its first bytes, and reads
// again from the start if the table is longer. Sector 2, for example, begins at byte 4096; with an
// end address of 5999 the table is 6000 bytes long and needs the second read.
int CIFO::ReadTable(uint32_t sector, int slot) {
    const uint64_t offset = static_cast<uint64_t>(sector) * kSectorSize;
    // Sector 0 would be the header itself, so it means that there is no table.
    if (offset == 0 || offset >= m_FileSize) {
        AddMessage("null record entry in %s", kSlotNames[slot]);
        return 1;
    }
    Table& table = m_Tables[slot];
    table.data.assign(kSectorSize, 0);
    size_t read = ReadAt(offset, table.data.data(), kSectorSize);
    // The end address is the offset of the last byte, counted from the table's start. The VOBU
    // address map begins with it; the other tables read here hold it at offset 4.
    const uint64_t endAddress = table.U32(slot == kTitleVOBUAddrMap ? 0 : 4);
    // The sum is made in 64 bits, so an end address of 0xFFFFFFFF does not wrap to 0. As offset is
    // below the file size, the result is at least 1 and a loaded table is not empty.
    const uint64_t length = std::min({endAddress + 1, m_FileSize - offset, kMaxTableLength});
    if (length > kSectorSize) {
        table.data.assign(static_cast<size_t>(length), 0);
        read = ReadAt(offset, table.data.data(), static_cast<size_t>(length));
    } else {
        // The table ends inside the sector: what follows belongs to the next one.
        table.data.resize(static_cast<size_t>(length));
        read = std::min<size_t>(read, static_cast<size_t>(length));
    }
    if (read < length)
        AddMessage("Eof error record %s (%d/%d)", kSlotNames[slot], static_cast<int>(length), static_cast<int>(read));
    m_Loaded[slot] = true;
    return 0;
}

// pread may deliver less than asked, so the loop goes on until the buffer is full. An interrupted
// call is repeated; at the end of the file or on an error the count so far is returned, and
// callers compare it with the length they wanted.
size_t CIFO::ReadAt(uint64_t offset, uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_File, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// The result is the offset of the last usable byte, not a size. The slot must be loaded: its data
// then holds at least one byte, and size() - 1 cannot wrap.
size_t CIFO::TableEnd(int slot, size_t endAddressOffset) {
    const Table& table = m_Tables[slot];
    const uint64_t endAddress = table.U32(endAddressOffset);
    if (table.data.size() < endAddress + 1) {
        LengthError(slot);
        return table.data.size() - 1;
    }
    return static_cast<size_t>(endAddress);
}

// The flag per slot keeps a table with many bad entries from filling the message list.
void CIFO::LengthError(int slot) {
    if (m_LengthErrorAdded[slot]) return;
    m_LengthErrorAdded[slot] = true;
    AddMessage("Length error in %s", kSlotNames[slot]);
}

// On false the caller's info is left untouched.
bool CIFO::GetDiscInfo(CDiscInfo& info) const {
    if (m_Kind != kVideoManager || !m_Loaded[kMAT]) return false;
    const Table& header = m_Tables[kMAT];
    info.RegionMask = header.U8(0x23);
    info.Volumes = header.U16(0x26);
    info.VolumeNumber = header.U16(0x28);
    info.DiscSide = header.U8(0x2A);
    info.TitleSets = header.U16(0x3E);
    info.IFOSize = static_cast<uint32_t>(m_FileSize);
    return true;
}

}  // namespace CDVD
