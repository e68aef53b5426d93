/*
 * Turns plain fields into the bytes of a title-set file, so a test can state a layout in a few
 * lines and hand the result to a reader. Build allocates the whole file up front, writes the
 * header fields in place, then composes each table in its own vector, sets its end address once
 * its size is known and copies it to its sector. Numbers go out high byte first through Put16 and
 * Put32, which callers may also use to damage a finished file. Fields are not checked against each
 * other, so contradictory tables can be built on purpose.
 */
#pragma once
// Builds small title-set IFO files byte by byte, for what an authoring tool will
// not make: angle blocks, interleaved cells, broken program maps, missing tables,
// foreign identifiers. Header in sector 0, then one sector each for the program
// chains, the time map, the cell addresses and the VOBU address map.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tsm::test {

// Sector numbers are inclusive, so 0 to 9 is ten sectors. ProgramChains spreads a cell over two
// tables: category, time and sectors in one, the ids in the other.
struct IFOCell {
    uint8_t category = 0;
    // Hours, minutes, seconds and frames in BCD; the top two bits of the last byte hold the frame
    // rate.
    std::array<uint8_t, 4> time = {0, 0, 1, 0x40};  // 1 s at 25 frames
    uint32_t first = 0;
    uint32_t last = 0;
    uint16_t vob = 1;
    uint8_t cell = 1;
};

// The time is written as given and not summed from the cells, and both list sizes are stored in
// one byte each.
struct IFOProgramChain {
    std::array<uint8_t, 4> time = {0, 0, 1, 0x40};
    std::vector<uint8_t> programMap;  // first cell of each program, from 1
    std::vector<IFOCell> cells;
    std::array<uint8_t, 8> audioControl = {};
};

// A cell stored in several pieces takes several of these, with the same ids and different sectors.
struct IFOAddress {
    uint16_t vob = 1;
    uint8_t cell = 1;
    uint32_t start = 0;
    uint32_t end = 0;
};

class IFOBuilder {
public:
    std::string identifier = "DVDVIDEO-VTS";
    std::array<uint8_t, 2> video = {0x5C, 0x00};  // MPEG 2, PAL, 16:9
    std::vector<std::array<uint8_t, 8>> audio;
    std::vector<std::array<uint8_t, 6>> subPictures;
    std::vector<IFOProgramChain> chains;
    std::vector<IFOAddress> addresses;
    // False only zeroes the header's pointer; the table itself is still written to sector 2.
    bool timeMap = true;
    uint8_t timeUnit = 1;
    std::vector<uint32_t> timeMapEntries;
    std::vector<uint32_t> vobus;

    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> file(5 * kSector, 0);
        std::copy(identifier.begin(), identifier.end(), file.begin());
        // Table pointers count sectors, not bytes: the 3 at 0xE0 stands for byte 6144.
        Put32(file, 0xCC, 1);
        Put32(file, 0xD4, timeMap ? 2 : 0);
        Put32(file, 0xE0, 3);
        Put32(file, 0xE4, 4);
        file[0x200] = video[0];
        file[0x201] = video[1];
        // The count is written as it is although only eight records are copied, so nine streams
        // give a count of 9 with eight records behind it.
        Put16(file, 0x202, static_cast<uint16_t>(audio.size()));
        for (size_t i = 0; i < audio.size() && i < 8; ++i)
            std::copy(audio[i].begin(), audio[i].end(), file.begin() + 0x204 + 8 * i);
        Put16(file, 0x254, static_cast<uint16_t>(subPictures.size()));
        for (size_t i = 0; i < subPictures.size() && i < 32; ++i)
            std::copy(subPictures[i].begin(), subPictures[i].end(), file.begin() + 0x256 + 6 * i);

        Table(file, 1, ProgramChains());
        std::vector<uint8_t> map(12, 0);
        Put16(map, 0, 1);
        Put32(map, 8, 12);
        map.push_back(timeUnit);
        map.push_back(0);
        map.push_back(0);
        // Low byte of a two-byte count whose high byte is the zero before it, so the count holds
        // up to 255 entries.
        map.push_back(static_cast<uint8_t>(timeMapEntries.size()));
        for (uint32_t entry : timeMapEntries) Append32(map, entry);
        // An end address is the offset of the last byte, hence the 1 taken off. Four entries make
        // 12 + 4 + 16 = 32 bytes and an end of 31.
        Put32(map, 4, static_cast<uint32_t>(map.size() - 1));
        Table(file, 2, map);
        std::vector<uint8_t> cells(8, 0);
        Put16(cells, 0, 1);
        for (const IFOAddress& address : addresses) {
            Append16(cells, address.vob);
            cells.push_back(address.cell);
            cells.push_back(0);
            Append32(cells, address.start);
            Append32(cells, address.end);
        }
        // Rows take 12 bytes after an 8-byte head, so five addresses give 68 bytes and an end of
        // 67.
        Put32(cells, 4, static_cast<uint32_t>(cells.size() - 1));
        Table(file, 3, cells);
        std::vector<uint8_t> vobu(4, 0);
        for (uint32_t entry : vobus) Append32(vobu, entry);
        Put32(vobu, 0, static_cast<uint32_t>(vobu.size() - 1));
        Table(file, 4, vobu);
        return file;
    }

    // Writes in place without growing the vector; both bytes must already exist.
    static void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
        bytes[at] = static_cast<uint8_t>(value >> 8);
        bytes[at + 1] = static_cast<uint8_t>(value);
    }
    static void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        Put16(bytes, at, static_cast<uint16_t>(value >> 16));
        Put16(bytes, at + 2, static_cast<uint16_t>(value));
    }

private:
    static constexpr size_t kSector = 2048;

    // Grows first, since Put16 needs the room to be there.
    static void Append16(std::vector<uint8_t>& bytes, uint16_t value) {
        bytes.resize(bytes.size() + 2);
        Put16(bytes, bytes.size() - 2, value);
    }
    static void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
        bytes.resize(bytes.size() + 4);
        Put32(bytes, bytes.size() - 4, value);
    }
    // Cutting at one sector keeps a long table from running into the next one, while its end
    // address still tells the full length.
    static void Table(std::vector<uint8_t>& file, size_t sector, const std::vector<uint8_t>& table) {
        std::copy(table.begin(), table.begin() + std::min(table.size(), kSector), file.begin() + sector * kSector);
    }

    std::vector<uint8_t> ProgramChains() const {
        std::vector<uint8_t> table(8 + 8 * chains.size(), 0);
        Put16(table, 0, static_cast<uint16_t>(chains.size()));
        for (size_t i = 0; i < chains.size(); ++i) {
            const IFOProgramChain& chain = chains[i];
            const size_t start = table.size();
            // Offsets count from the start of the table. With two chains the pointers end at byte
            // 24, where the first chain begins.
            Put32(table, 12 + 8 * i, static_cast<uint32_t>(start));
            std::vector<uint8_t> pgc(0xEC, 0);
            pgc[2] = static_cast<uint8_t>(chain.programMap.size());
            pgc[3] = static_cast<uint8_t>(chain.cells.size());
            std::copy(chain.time.begin(), chain.time.end(), pgc.begin() + 4);
            for (size_t k = 0; k < 8; ++k) pgc[0x0C + 2 * k] = chain.audioControl[k];
            const size_t programMap = pgc.size();
            pgc.insert(pgc.end(), chain.programMap.begin(), chain.programMap.end());
            // Keeps the cell tables on an even offset: three programs end at 239, so playback
            // starts at 240.
            if (pgc.size() % 2) pgc.push_back(0);
            const size_t playback = pgc.size();
            for (const IFOCell& cell : chain.cells) {
                std::vector<uint8_t> entry(24, 0);
                entry[0] = cell.category;
                std::copy(cell.time.begin(), cell.time.end(), entry.begin() + 4);
                Put32(entry, 8, cell.first);
                Put32(entry, 20, cell.last);
                pgc.insert(pgc.end(), entry.begin(), entry.end());
            }
            const size_t positions = pgc.size();
            for (const IFOCell& cell : chain.cells) {
                Append16(pgc, cell.vob);
                pgc.push_back(0);
                pgc.push_back(cell.cell);
            }
            // These offsets count from the start of the chain, not of the table, and are known
            // only after the three parts are appended.
            Put16(pgc, 0xE6, static_cast<uint16_t>(programMap));
            Put16(pgc, 0xE8, static_cast<uint16_t>(playback));
            Put16(pgc, 0xEA, static_cast<uint16_t>(positions));
            table.insert(table.end(), pgc.begin(), pgc.end());
        }
        Put32(table, 4, static_cast<uint32_t>(table.size() - 1));
        return table;
    }
};

// A title set with a little of everything: two audio and one sub-picture stream,
// two program chains with an angle block and two programs each, a piece of a cell
// stored apart, a time map and VOBUs.
inline IFOBuilder SampleTitleSet() {
    IFOBuilder ifo;
    ifo.audio = {{0x00, 0x05, 'e', 'n', 0, 1, 0, 0}, {0xC0, 0x01, 'd', 'e', 0, 0, 0, 0}};
    ifo.subPictures = {{0x01, 0, 'd', 'e', 0, 9}};
    IFOProgramChain chain;
    // Program 1 holds cells 1 and 2, program 2 cells 3 and 4, so the angle block of cells 2 and 3
    // crosses the chapter border.
    chain.programMap = {1, 3};
    const uint8_t categories[] = {0x00, 0x40, 0xC0, 0x00};
    for (uint8_t k = 0; k < 4; ++k) {
        IFOCell cell;
        cell.category = categories[k];
        // Gives the ids 1.1, 1.2, 1.3 and 2.1, which match the first four addresses below; the
        // fifth is the second piece of 1.1.
        cell.vob = k < 3 ? 1 : 2;
        cell.cell = k < 3 ? static_cast<uint8_t>(k + 1) : 1;
        cell.first = k * 10u;
        cell.last = k * 10u + 9;
        chain.cells.push_back(cell);
    }
    chain.audioControl = {0x80, 0x81, 0, 0, 0, 0, 0, 0};
    ifo.chains = {chain, chain};
    ifo.addresses = {{1, 1, 0, 9}, {1, 2, 10, 19}, {1, 3, 20, 29}, {2, 1, 30, 39}, {1, 1, 40, 49}};
    ifo.timeMapEntries = {10, 20, 30, 40};
    ifo.vobus = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45};
    return ifo;
}

}  // namespace tsm::test
