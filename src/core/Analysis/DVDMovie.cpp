/*
 * Builds the titles of one title set by joining tables that CIFO reads from its IFO file. Read
 * first adds up the VOB files, then has the tables filled and runs three passes over them.
 * AnglePass marks which angle each program chain cell belongs to, RatePass works out byte rates
 * for the cell addresses, and TitlePass combines both into titles, angles, chapters and cells, so
 * it must come last. RatePass and TitlePass draw on one step budget; when it runs out, they stop
 * early and leave what they have built.
 */
#include "core/Analysis/DVDMovie.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

#include "core/Analysis/DVDFiles.h"
#include "core/Analysis/IFO.h"
#include "platform/runtime/StringUtil.h"

namespace CDVD {

namespace {

// Saturates instead of wrapping, so a huge quotient cannot turn into a small rate.
uint32_t Clamp32(uint64_t value) { return value < kNoRate ? static_cast<uint32_t>(value) : kNoRate; }

}  // namespace

void CMovie::Read(const std::string& folder, int number) { Read(CFolderListing(folder), number); }

void CMovie::Read(const CFolderListing& folder, int number) {
    TitleSetNumber = static_cast<uint16_t>(number);
    Size = 0;
    VOBs.clear();
    for (int vob = 0; vob <= 9; ++vob) {
        const std::string path = folder.Find(tsm::str::Format("vts_%02d_%d.vob", number, vob));
        struct stat info;
        if (path.empty() || ::stat(path.c_str(), &info) != 0) {
            // The menu VOB may be missing; the title VOBs end at the first gap.
            if (vob == 0) continue;
            break;
        }
        Size += info.st_size;
        // The menu VOB is listed as number 0 and its bytes count in Size too.
        VOBs.push_back(t_VOB{info.st_size, 1, static_cast<uint8_t>(vob), static_cast<uint8_t>(number)});
    }

    // The passes use these tables without a null check, so they must exist even if the IFO file
    // yields nothing; empty ones simply give no titles.
    TimeMap = std::make_unique<CTimeMapTable>();
    UnitManager = std::make_unique<CUnitManager>();
    AddressMap = std::make_unique<CAddressMap>();
    const std::string name = tsm::str::Format("vts_%02d_0.ifo", number);
    const std::string path = folder.Find(name);
    CIFO ifo(Messages);
    ifo.Read(path.empty() ? folder.Folder() + name : path, this);

    m_Steps = 0;
    AnglePass();
    RatePass();
    TitlePass();
    TimeMap.reset();
    UnitManager.reset();
    AddressMap.reset();
}

// Gives each cell a code whose high half is the number of angles in its block and whose low half
// is its own angle. A block of three is first marked 0xF1, 0xF2, 0xF3, since its size is unknown
// until its last cell, and then rewritten as 0x31, 0x32, 0x33. Cells outside a block get 0x11 and
// play in every angle.
void CMovie::AnglePass() {
    for (CUnit& unit : UnitManager->Units) {
        uint8_t a = 0;
        size_t blockStart = 0;
        for (size_t k = 0; k < unit.Cells.size(); ++k) {
            CCell& cell = unit.Cells[k];
            switch (cell.Category >> 6) {
                case 0:  // not in a block
                    cell.AngleCode = 0x11;
                    blockStart = k;
                    break;
                case 1:  // first cell of a block
                    cell.AngleCode = 0xF1;
                    a = 1;
                    blockStart = k;
                    break;
                case 2:  // inside a block
                    ++a;
                    cell.AngleCode = static_cast<uint8_t>(0xF0 + a);
                    break;
                default:  // last cell of a block: the block now knows its size
                    ++a;
                    cell.AngleCode = static_cast<uint8_t>(0xF0 + a);
                    for (size_t j = blockStart; j <= k; ++j) {
                        uint8_t& code = unit.Cells[j].AngleCode;
                        if ((code & 0xF0) == 0xF0) code = static_cast<uint8_t>(a << 4 | (code & 0x0F));
                    }
                    // Moves the block's size into the high half, where cells outside blocks leave
                    // it alone: 3 becomes 48, and 48 / 16 gives 3 angles below. A chain without
                    // blocks ends with 0 and counts one angle.
                    a = static_cast<uint8_t>(a * 16);
                    break;
            }
        }
        unit.Angles = a / 16 ? a / 16 : 1;
    }
}

// The count goes on past the limit, so after the first false every later call in the same Read is
// false too.
bool CMovie::Step() { return ++m_Steps <= kMaxSteps; }

// Entry k of the map is the sector reached after k time units. With a unit of 4 seconds and
// entries 0, 1000, 3000, sector 2000 lies halfway between entries 1 and 2, which gives 4000 + 2000
// = 6000 ms. Sectors past the last entry get that entry's time.
int64_t CMovie::TimeAt(uint32_t sector) const {
    if (sector == 0) return 0;
    const std::vector<uint32_t>& entries = TimeMap->Entries;
    const int64_t unit = TimeMap->TimeUnit * 1000LL;
    const size_t count = entries.size();
    if (count == 0) return 0;
    size_t k = 0;
    // A binary search by halving steps for the last entry not above the sector; it relies on
    // ascending entries and reaches index 65535 at most.
    for (size_t step = 32768; step; step >>= 1)
        if (k + step < count && entries[k + step] <= sector) k += step;
    int64_t time = static_cast<int64_t>(k) * unit;
    // Requiring a larger next entry keeps the divisor from being zero or wrapping around.
    if (k + 1 < count && entries[k] < sector && entries[k + 1] > entries[k])
        time += static_cast<int64_t>(sector - entries[k]) * unit / (entries[k + 1] - entries[k]);
    return time;
}

void CMovie::RatePass() {
    const bool timed = TimeMap->TimeUnit > 0;
    const std::vector<uint32_t>& entries = AddressMap->Entries;
    const bool sorted = std::is_sorted(entries.begin(), entries.end());
    for (CCell& entry : UnitManager->CellAddresses) {
        const uint32_t first = entry.FirstSector;
        const uint32_t last = entry.LastSector;
        uint32_t minimum = kNoRate;
        uint32_t maximum = 0;
        uint32_t average = 0;
        // A cell that ends before it starts has no rate.
        if (last >= first) {
            bool counted = false;
            uint32_t previous = 0;
            int64_t previousTime = 0;
            // In a sorted map the entries below the cell are skipped at once.
            auto from = sorted ? std::lower_bound(entries.begin(), entries.end(), first) : entries.begin();
            for (auto it = from; it != entries.end(); ++it) {
                const uint32_t sector = *it;
                // Breaking at the first sector past the cell is exact for a sorted map; in an
                // unsorted one, later entries are not looked at.
                if (sector > last || !Step()) break;
                int64_t time = previousTime;
                if (sector >= first) {
                    if (timed) time = TimeAt(sector);
                    // A rate needs two entries inside the cell with time between them; equal times
                    // would divide by zero, and a falling sector would wrap the unsigned
                    // difference.
                    if (counted && time > previousTime && sector >= previous) {
                        // Sectors of 2048 bytes over milliseconds, hence 2048000 for bytes per
                        // second: 500 sectors in 1000 ms make 1024000.
                        const uint32_t rate = Clamp32(uint64_t{sector - previous} * 2048000 / (time - previousTime));
                        minimum = std::min(minimum, rate);
                        maximum = std::max(maximum, rate);
                    }
                    counted = true;
                }
                previous = sector;
                previousTime = time;
            }
            const int64_t start = timed ? TimeAt(first) : 0;
            const int64_t end = timed ? TimeAt(last) : 0;
            if (end > start) {
                // Both end sectors count. Sectors 0 to 999 in 2000 ms give 1024 whole bytes per
                // millisecond, so 1024000 per second. Minimum and maximum are then widened to
                // enclose the average.
                average = Clamp32((uint64_t{last - first} + 1) * 2048 / static_cast<uint64_t>(end - start) * 1000);
                minimum = std::min(minimum, average);
                maximum = std::max(maximum, average);
            }
        }
        // A cell without any rate leaves with 0, kNoRate and 0, values that do not disturb the
        // minimum and maximum taken over several cells later.
        entry.AverageRate = average;
        entry.MinimumRate = minimum;
        entry.MaximumRate = maximum;
    }
}

void CMovie::TitlePass() {
    const std::vector<CUnit>& units = UnitManager->Units;
    const std::vector<CCell>& addresses = UnitManager->CellAddresses;
    if (units.empty() || addresses.empty()) return;

    // The address entries of each (VOB id, cell id), in table order.
    std::map<std::pair<uint16_t, uint16_t>, std::vector<size_t>> byCell;
    // A cell stored in several pieces has several entries under one key, and each becomes a cell
    // of its own in the chapter.
    for (size_t a = 0; a < addresses.size(); ++a) byCell[{addresses[a].VOBID, addresses[a].CellID}].push_back(a);

    for (size_t position = 0; position < units.size(); ++position) {
        const CUnit& unit = units[position];
        const int cellCount = static_cast<int>(unit.Cells.size());
        CTitle title;
        title.Number = static_cast<int>(position) + 1;
        for (int j = 1; j <= unit.Angles; ++j) {
            CAngle angle;
            angle.TitleNumber = title.Number;
            angle.Index = j - 1;
            // All angles of a title share the chain's time, so GetMainTitle settles on the first
            // angle of the title it picks.
            angle.PlaybackTime = unit.PlaybackTime;
            uint32_t lastEnd = 0;
            for (int p = 0; p < unit.Programs && Step(); ++p) {
                CChapter chapter;
                chapter.Index = p;
                const int first = unit.ProgramMap[p];
                // The map holds 1-based first cells, and a program ends just before the next
                // begins: with 1, 4, 6 and 8 cells, the programs cover 1 to 3, 4 to 5 and 6 to 8.
                int last = p + 1 == unit.Programs ? cellCount : unit.ProgramMap[p + 1] - 1;
                if (last > cellCount) {
                    Messages->push_front(tsm::str::Format("Cell index overflow (%d for %d max)", last, cellCount));
                    last = cellCount;
                }
                // A first cell of 0 would index before the vector, so such a program gives an
                // empty chapter.
                for (int c = first; first > 0 && c <= last && Step(); ++c) {
                    const CCell& cell = unit.Cells[c - 1];
                    const int angleOf = cell.AngleCode & 0x0F;
                    // Angle 2 takes cells coded 0x11 and 0x32 and passes over 0x31.
                    if (cell.AngleCode != 0x11 && angleOf != j && angleOf != 0) continue;
                    auto found = byCell.find({cell.VOBID, cell.CellID});
                    if (found == byCell.end()) continue;
                    bool firstPiece = true;
                    for (size_t a : found->second) {
                        if (!Step()) break;
                        const CCell& address = addresses[a];
                        // Keeps the pieces of an angle moving forward: after a piece ending at
                        // sector 500, one starting at 400 is dropped and one at 501 is taken.
                        // Entry 0 is exempt because it may start at sector 0, where lastEnd
                        // begins.
                        if (address.FirstSector <= lastEnd && a != 0) continue;
                        CCell piece;
                        piece.Index = static_cast<int>(chapter.Cells.size());
                        piece.AddressIndex = static_cast<uint16_t>(a);
                        piece.VOBID = address.VOBID;
                        piece.CellID = address.CellID;
                        piece.FirstSector = address.FirstSector;
                        piece.LastSector = address.LastSector;
                        piece.Sectors =
                            piece.FirstSector < piece.LastSector ? piece.LastSector - piece.FirstSector + 1 : 0;
                        // Only the first piece carries the duration, so a 60-second cell in three
                        // pieces adds up to 60 and not 180.
                        piece.Duration = firstPiece ? cell.Duration : 0.0;
                        piece.AverageRate = address.AverageRate;
                        piece.MinimumRate = address.MinimumRate;
                        piece.MaximumRate = address.MaximumRate;
                        chapter.Cells.push_back(piece);
                        firstPiece = false;
                        lastEnd = address.LastSector;
                    }
                }
                // Empty chapters are kept too, so a chapter's place in the list equals its Index.
                angle.Chapters.push_back(std::move(chapter));
            }
            title.Angles.push_back(std::move(angle));
        }
        Titles.push_back(std::move(title));
    }
}

}  // namespace CDVD
