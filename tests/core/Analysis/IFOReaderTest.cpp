// Title-set IFO files built byte by byte: angles, interleaved cells, broken
// program maps, missing tables, stream attributes, rates; and files cut short or
// damaged at random, which must be read within their tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/Analysis/DVDMovie.h"
#include "core/Analysis/IFO.h"
#include "core/Analysis/IFOBuilder.h"
#include "support/TempDir.h"

namespace {

using tsm::test::IFOAddress;
using tsm::test::IFOBuilder;
using tsm::test::IFOCell;
using tsm::test::IFOProgramChain;

// The unnamed stream is closed at the end of the statement, so the bytes are in the file before a
// reader opens it. Opening also empties an existing file, so a shorter image leaves no tail of a
// longer one.
void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads title set 1 of a folder holding only the IFO file.
struct ReadResult {
    // The movie holds a pointer to this list. Declared first, the list is destroyed last, and
    // keeping the whole struct on the heap leaves its address unchanged when the result is handed
    // on.
    CDVD::MessageList messages;
    std::unique_ptr<CDVD::CMovie> movie;
};
// Files written thousands of times go to memory when the system has a memory file system.
class ScratchDir {
public:
    // mkdtemp replaces the X's inside the array, so the name must be writable, and it returns null
    // when the directory cannot be made; the fallback directory serves then. Either way the path
    // must end in a slash, because File simply appends the name.
    ScratchDir() {
        char name[] = "/dev/shm/tsm-ifo-XXXXXX";
        m_Path = ::mkdtemp(name) ? std::string(name) + "/" : m_Fallback.Path();
    }
    // Deletes only a directory made here; the fallback's directory is left to its own object.
    ~ScratchDir() {
        if (m_Path != m_Fallback.Path()) std::filesystem::remove_all(m_Path);
    }
    std::string File(const std::string& name) const { return m_Path + name; }
    const std::string& Path() const { return m_Path; }

private:
    tsm::test::TempDir m_Fallback;
    std::string m_Path;
};

// All calls share one directory and overwrite the same file, so they must run one after another.
// The movie is complete in memory when this returns, and a result stays usable after the next
// call.
std::unique_ptr<ReadResult> ReadIFO(const std::vector<uint8_t>& bytes) {
    static ScratchDir dir;
    Write(dir.File("VTS_01_0.IFO"), bytes);
    auto result = std::make_unique<ReadResult>();
    result->movie = std::make_unique<CDVD::CMovie>(&result->messages);
    result->movie->Read(dir.Path(), 1);
    // The tests look at sums per chapter and angle, and damaged files get their arithmetic
    // exercised here too, not just their parsing.
    for (CDVD::CTitle& title : result->movie->Titles) title.ComputeTotals();
    return result;
}

// Compares whole messages, so the file name in front and the exact wording both count.
bool Has(const CDVD::MessageList& messages, const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

// Leaves the playing time at the default of 1 s, on which the durations and byte rates expected
// below depend.
IFOCell Cell(uint8_t category, uint16_t vob, uint8_t cell, uint32_t first, uint32_t last) {
    IFOCell result;
    result.category = category;
    result.vob = vob;
    result.cell = cell;
    result.first = first;
    result.last = last;
    return result;
}

// The VOB and cell ids of the cells of each angle's first chapter, as "1.1 1.2".
std::vector<std::string> AngleCells(const CDVD::CTitle& title) {
    // A cell stored in two pieces would be listed twice. An angle without chapters makes at()
    // throw, which fails the test.
    std::vector<std::string> angles;
    for (const CDVD::CAngle& angle : title.Angles) {
        std::string text;
        for (const CDVD::CCell& cell : angle.Chapters.at(0).Cells)
            text += (text.empty() ? "" : " ") + std::to_string(cell.VOBID) + "." + std::to_string(cell.CellID);
        angles.push_back(text);
    }
    return angles;
}

// Categories 0x40, 0x80 and 0xC0 mark the first, middle and last cell of the block, and 0x00 a
// cell outside it. Three block cells therefore give three angles, each with cells 1 and 5 around
// its own one.
TEST(IFOReaderTest, AnAngleBlockGivesOneAngleEachAndCellsOutsideItBelongToAll) {
    IFOBuilder ifo;
    IFOProgramChain chain;
    chain.programMap = {1};
    chain.cells = {Cell(0x00, 1, 1, 0, 9), Cell(0x40, 1, 2, 10, 19), Cell(0x80, 1, 3, 20, 29), Cell(0xC0, 1, 4, 30, 39),
                   Cell(0x00, 1, 5, 40, 49)};
    ifo.chains = {chain};
    for (uint8_t cell = 1; cell <= 5; ++cell)
        ifo.addresses.push_back(
            {1, cell, static_cast<uint32_t>((cell - 1) * 10), static_cast<uint32_t>(cell * 10 - 1)});
    auto read = ReadIFO(ifo.Build());
    ASSERT_EQ(read->movie->Titles.size(), 1u);
    EXPECT_EQ(AngleCells(read->movie->Titles[0]),
              (std::vector<std::string>{"1.1 1.2 1.5", "1.1 1.3 1.5", "1.1 1.4 1.5"}));
    // Indexes count from 0, so the third angle has 2.
    EXPECT_EQ(read->movie->Titles[0].Angles[2].Index, 2);
    EXPECT_TRUE(read->messages.empty());
}

// The chain has two cells but the address table four rows, one of which, 9.9, belongs to no cell
// of the chain and must be passed over.
TEST(IFOReaderTest, CellsAreMatchedToTheirAddressesAndSplitPiecesCarryTheDurationOnce) {
    IFOBuilder ifo;
    IFOProgramChain chain;
    chain.programMap = {1, 2};
    chain.cells = {Cell(0, 3, 1, 0, 9), Cell(0, 0, 0, 40, 49)};
    chain.cells[0].time = {0, 0, 0x10, 0x40};  // 10 s
    ifo.chains = {chain};
    // The first cell lies in two interleaved pieces; an id of 0 follows the previous cell's.
    ifo.addresses = {{3, 1, 0, 9}, {9, 9, 10, 19}, {3, 1, 20, 29}, {4, 2, 40, 49}};
    auto read = ReadIFO(ifo.Build());
    ASSERT_EQ(read->movie->Titles.size(), 1u);
    const CDVD::CAngle& angle = read->movie->Titles[0].Angles.at(0);
    ASSERT_EQ(angle.Chapters.size(), 2u);
    const std::vector<CDVD::CCell>& pieces = angle.Chapters[0].Cells;
    ASSERT_EQ(pieces.size(), 2u);
    // The full 10 s go to the first piece and 0 to the second; giving both the cell's time would
    // count it twice in the sums.
    EXPECT_EQ(pieces[0].Duration, 10.0);
    EXPECT_EQ(pieces[1].Duration, 0.0);
    // The index counts all rows of the address table, including the foreign row 1 between the two
    // pieces.
    EXPECT_EQ(pieces[1].AddressIndex, 2);
    EXPECT_EQ(pieces[1].Sectors, 10u);
    ASSERT_EQ(angle.Chapters[1].Cells.size(), 1u);
    // The chain gave 0 for both ids; 4 and 2 are those of the address row for sectors 40 to 49.
    EXPECT_EQ(angle.Chapters[1].Cells[0].VOBID, 4);
    EXPECT_EQ(angle.Chapters[1].Cells[0].CellID, 2);
    // Pieces count as cells here: two in the first chapter and one in the second.
    EXPECT_EQ(angle.Totals.Cells, 3);
    EXPECT_EQ(angle.ChaptersWithCells, 2);
    // 10 s for the split cell plus the default 1 s of the other.
    EXPECT_DOUBLE_EQ(angle.Totals.Duration, 11.0);
    EXPECT_EQ(angle.Totals.FirstSector, 0u);
    EXPECT_EQ(angle.Totals.LastSector, 49u);
}

// Program 1 runs up to the cell before program 2 starts, which is cell 3 of a chain that has two.
// Both real cells stay in the first chapter, and the second, starting at cell 4, is kept but
// empty.
TEST(IFOReaderTest, AProgramMapPastTheLastCellIsCutThereWithAMessageInFront) {
    IFOBuilder ifo;
    ifo.timeMap = false;
    IFOProgramChain chain;
    chain.programMap = {1, 4};
    chain.cells = {Cell(0, 1, 1, 0, 9), Cell(0, 1, 2, 10, 19)};
    ifo.chains = {chain};
    ifo.addresses = {{1, 1, 0, 9}, {1, 2, 10, 19}};
    auto read = ReadIFO(ifo.Build());
    ASSERT_EQ(read->messages.size(), 2u);
    // The order is part of the check: the overflow must stand before the message about the absent
    // time map.
    EXPECT_EQ(read->messages.front(), "Cell index overflow (3 for 2 max)");
    EXPECT_EQ(read->messages.back(), "VTS_01_0.IFO : null record entry in TMAPTI");
    const CDVD::CAngle& angle = read->movie->Titles.at(0).Angles.at(0);
    EXPECT_EQ(angle.Chapters.at(0).Cells.size(), 2u);
    EXPECT_TRUE(angle.Chapters.at(1).Cells.empty());

    // Without a time map no rate is known: the cells keep "none", the sums make it 0.
    EXPECT_EQ(angle.Chapters[0].Cells[0].AverageRate, 0u);
    EXPECT_EQ(angle.Chapters[0].Cells[0].MinimumRate, CDVD::kNoRate);
    EXPECT_EQ(angle.Chapters[0].Totals.MinimumRate, 0u);
    EXPECT_EQ(angle.Totals.MinimumRate, 0u);
}

// Times between map entries are interpolated: 100 sectors pass in the first second and 200 in the
// next, so sector 50 falls at 500 ms and sector 200 at 1500 ms. The VOBU at 400 lies past the
// cell.
TEST(IFOReaderTest, RatesComeFromTheTimeMapAndTheVOBUs) {
    IFOBuilder ifo;
    IFOProgramChain chain;
    chain.programMap = {1};
    chain.cells = {Cell(0, 1, 1, 0, 299)};
    ifo.chains = {chain};
    ifo.addresses = {{1, 1, 0, 299}};
    ifo.timeMapEntries = {100, 300};  // sector 100 at 1 s, 300 at 2 s
    ifo.vobus = {0, 50, 100, 200, 400};
    auto read = ReadIFO(ifo.Build());
    const CDVD::CAngle& angle = read->movie->Titles.at(0).Angles.at(0);
    const CDVD::CCell& cell = angle.Chapters.at(0).Cells.at(0);
    // VOBUs at 0, 500, 1000 and 1500 ms; 299 sectors end at 1995 ms.
    EXPECT_EQ(cell.MinimumRate, 204800u);
    EXPECT_EQ(cell.MaximumRate, 409600u);
    // The order of the integer steps matters: 614400 / 1995 is cut to 307 before the
    // multiplication, giving 307000.
    EXPECT_EQ(cell.AverageRate, 300u * 2048 / 1995 * 1000);
    EXPECT_EQ(angle.Totals.Sectors, 300u);
    // Here the 614400 bytes are set against the cell's playing time of 1 s, not the 1995 ms taken
    // from the map.
    EXPECT_EQ(angle.Totals.ByteRate, 300u * 2048);
    EXPECT_EQ(angle.Totals.MinimumRate, 204800u);
    EXPECT_EQ(angle.Totals.MaximumRate, 409600u);
}

TEST(IFOReaderTest, StreamAttributesAreDecoded) {
    IFOBuilder ifo;
    ifo.audio = {
        {0x00, 0x05, 'e', 'n', 0, 0x01, 0, 0}, {0x01, 0x31, 'x', 'x', 0, 0, 0, 0}, {0xD0, 0x81, 0, 0, 0, 0x03, 0, 0}};
    ifo.subPictures = {{0x01, 0, 'd', 'e', 0, 9}, {0x00, 0, 'f', 'r', 0, 20}};
    auto read = ReadIFO(ifo.Build());
    const CDVD::CMovie& movie = *read->movie;

    // Expected texts for the records above, in the same order. AC3 substreams count from 0x80 and
    // DTS from 0x88, so the third stream gets 0x8A. The low three bits of the second byte hold the
    // channels less one: 5 gives 6Ch.
    struct Audio {
        uint8_t substream;
        const char *language, *description, *rate, *mode, *quantization, *extension;
    } audio[] = {
        {0x80, "English", "AC3(6Ch)", "48kHz", "", "16bit", "normal"},
        {0x81, "Unknown (0x7878)", "AC3(2Ch)", "96kHz", "karaoke", "16bit", ""},
        {0x8A, "Not Specified", "DTS(2Ch)+multichannel", "48kHz", "", "24bit", "director's comments"},
    };
    ASSERT_EQ(movie.Audio.Streams.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CDVD::CAudioStream& stream = movie.Audio.Streams[i];
        // 0xBD is MPEG private stream 1, which carries AC3 and DTS alike; the substream id tells
        // them apart.
        EXPECT_EQ(stream.StreamID, 0xBD);
        EXPECT_EQ(stream.SubstreamID, audio[i].substream);
        EXPECT_EQ(stream.Language, audio[i].language);
        EXPECT_EQ(stream.Description, audio[i].description);
        EXPECT_EQ(stream.SampleRate, audio[i].rate);
        EXPECT_EQ(stream.ApplicationMode, audio[i].mode);
        EXPECT_EQ(stream.Quantization, audio[i].quantization);
        EXPECT_EQ(stream.CodeExtension, audio[i].extension);
    }
    ASSERT_EQ(movie.SubPicture.Streams.size(), 2u);
    EXPECT_EQ(movie.SubPicture.Streams[0].SubstreamID, 0x20);
    EXPECT_EQ(movie.SubPicture.Streams[0].Language, "Deutsch");
    EXPECT_EQ(movie.SubPicture.Streams[0].CodeExtension, "forced");
    EXPECT_EQ(movie.SubPicture.Streams[1].SubstreamID, 0x21);
    // The first byte of this record is 0, so its letters 'f' and 'r' are not taken as a language;
    // in the record before it that byte is 1.
    EXPECT_EQ(movie.SubPicture.Streams[1].Language, "");
    EXPECT_EQ(movie.SubPicture.Streams[1].CodeExtension, "");

    const CDVD::CVideo& video = movie.Video;
    // Joined into one string, so a failure shows all the video texts at once. The builder's
    // default bytes 0x5C and 0x00 lead to these values.
    EXPECT_EQ(video.Coding + "|" + video.Standard + "|" + video.Aspect + "|" + video.AutomaticPanScan + "|" +
                  video.Captions6 + "|" + video.Captions7 + "|" + video.Resolution + "|" + video.Letterbox + "|" +
                  video.Source,
              "MPEG 2|PAL|16:9|yes|||720x576|no|camera");
}

// The builder also fills in audio, a chain and the title-set video bytes at 0x200. None of it may
// show up: the video texts come from 0x100, and streams and titles stay empty without a message.
TEST(IFOReaderTest, AVideoManagerReadAsATitleSetGivesItsVideoTextsAlone) {
    IFOBuilder ifo;
    ifo.identifier = "DVDVIDEO-VMG";
    ifo.audio = {{0, 0, 'e', 'n', 0, 0, 0, 0}};
    ifo.chains = {IFOProgramChain()};
    std::vector<uint8_t> bytes = ifo.Build();
    bytes[0x100] = 0x03;  // MPEG 1, NTSC, 4:3, no pan-scan, letterbox bit
    bytes[0x101] = 0xD5;  // both caption bits, 352x480, letterbox bit, source bit
    auto read = ReadIFO(bytes);
    const CDVD::CVideo& video = read->movie->Video;
    EXPECT_EQ(video.Coding + "|" + video.Standard + "|" + video.Aspect + "|" + video.AutomaticPanScan + "|" +
                  video.Captions6 + "|" + video.Captions7 + "|" + video.Resolution + "|" + video.Letterbox + "|" +
                  video.Source,
              "MPEG 1|NTSC|4:3|no|data present|data present|352x480|not auto|");
    EXPECT_TRUE(read->movie->Audio.Streams.empty());
    EXPECT_TRUE(read->movie->Titles.empty());
    EXPECT_TRUE(read->messages.empty());

    // One changed letter makes the identifier match neither kind of file, so this time the reader
    // must complain.
    bytes[0] = 'X';
    read = ReadIFO(bytes);
    EXPECT_TRUE(Has(read->messages, "VTS_01_0.IFO : IFO Hdr error"));
    EXPECT_TRUE(read->movie->Titles.empty());
}

TEST(IFOReaderTest, LanguagesAndPlaybackTimes) {
    EXPECT_EQ(CDVD::GetLanguageName('e', 'n'), "English");
    EXPECT_EQ(CDVD::GetLanguageName('f', 'r'), "Français");
    EXPECT_EQ(CDVD::GetLanguageName('x', 'x'), "Unknown (0x7878)");
    EXPECT_EQ(CDVD::GetLanguageName(' ', ' '), "Not Specified");
    EXPECT_EQ(CDVD::GetLanguageName(0, 0), "Not Specified");
    // 01:23:45 is 3600 + 1380 + 45 = 5025 s. In the last byte the top two bits select 25 or
    // 30000/1001 frames a second, and the other six are the frame in BCD: 0x52 and 0xD2 both mean
    // frame 12, which is 0.48 s in PAL.
    const uint8_t pal[4] = {0x01, 0x23, 0x45, 0x52};
    const uint8_t ntsc[4] = {0x01, 0x23, 0x45, 0xD2};
    EXPECT_DOUBLE_EQ(CDVD::BCDTimeToSeconds(pal), 5025.48);
    EXPECT_DOUBLE_EQ(CDVD::BCDTimeToSeconds(ntsc), 5025 + 12 * 1001 / 30000.0);
}

// A file that gives up a count, an offset or a length of its own is read only
// within its tables; the sanitizer builds make any stray read fatal.
TEST(IFOReaderTest, FilesCutShortOrDamagedAreReadWithinTheirTables) {
    const std::vector<uint8_t> good = tsm::test::SampleTitleSet().Build();
    ASSERT_EQ(ReadIFO(good)->movie->Titles.size(), 2u);
    // Starts with an empty file. As 61 is odd, the cuts fall at changing positions within the
    // two-byte and four-byte fields.
    for (size_t length = 0; length < good.size(); length += 61) {
        auto read = ReadIFO(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length)));
        // Up to the last table's sector something is always missing.
        if (length <= 4 * 2048) {
            EXPECT_FALSE(read->messages.empty()) << length;
        }
    }

    // Counts, offsets and end addresses pushed to their extremes.
    struct Damage {
        size_t at;
        uint32_t value;
        // True overwrites four bytes at the offset, false two.
        bool wide;
        const char* message;
    } damages[] = {
        {0x202, 0xFFFF, false, "VTS_01_0.IFO : Length error in MAT"},
        {0x254, 0xFFFF, false, "VTS_01_0.IFO : Length error in MAT"},
        {0xCC, 0xFFFFFFFF, true, "VTS_01_0.IFO : null record entry in PGCI"},
        {2048, 0xFFFF, false, "VTS_01_0.IFO : Length error in PGCI"},
        {2048 + 12, 0xFFFFFF00, true, "VTS_01_0.IFO : Length error in PGCI"},
        {2 * 2048, 0xFFFF, false, "VTS_01_0.IFO : Length error in TMAPTI"},
        {2 * 2048 + 8, 0x7FFFFFFF, true, "VTS_01_0.IFO : Length error in TMAPTI"},
        {3 * 2048 + 4, 3, true, "VTS_01_0.IFO : Length error in TITLE_CELL_ADDR"},
        {4 * 2048, 1, true, "VTS_01_0.IFO : Length error in TITLE_VOBU_ADDR_MAP"},
        {4 * 2048, 0xFFFFFFFF, true, "VTS_01_0.IFO : Length error in TITLE_VOBU_ADDR_MAP"},
    };
    // Each case damages a fresh copy, so one message cannot stem from an earlier change. The small
    // values matter as much as the huge ones: an end address of 3 or 1 lies inside the table's own
    // head, where a length computed from it could drop below zero.
    for (const Damage& damage : damages) {
        std::vector<uint8_t> bytes = good;
        if (damage.wide)
            IFOBuilder::Put32(bytes, damage.at, damage.value);
        else
            IFOBuilder::Put16(bytes, damage.at, static_cast<uint16_t>(damage.value));
        auto read = ReadIFO(bytes);
        EXPECT_TRUE(Has(read->messages, damage.message)) << damage.at;
    }

    // Program chains whose own tables point anywhere.
    std::mt19937 random(20240613);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int change = 0; change < changes; ++change) {
            // Mostly the table headers and the program chains, where the offsets lie.
            const size_t at = random() % 4 ? 2048 + random() % 700 : random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random());
        }
        // Nothing is expected of the result; the round passes if reading and summing end without a
        // crash or an uncaught exception.
        ReadIFO(bytes);
    }
}

// Does not use ReadIFO, because the file has to be lengthened between writing and reading.
TEST(IFOReaderTest, AHugeTableInASparseFileIsCutToItsCap) {
    std::vector<uint8_t> bytes = tsm::test::SampleTitleSet().Build();
    // This end address claims nearly 4 GB, about a billion VOBU entries.
    IFOBuilder::Put32(bytes, 4 * 2048, 0xFFFFFFF0);
    tsm::test::TempDir dir;
    Write(dir.File("VTS_01_0.IFO"), bytes);
    // Lengthens the file to 64 MiB of zeros without writing them, so the end of the file comes far
    // too late to keep the table small.
    ASSERT_EQ(::truncate(dir.File("VTS_01_0.IFO").c_str(), 64 << 20), 0);
    CDVD::MessageList messages;
    CDVD::CMovie movie(&messages);
    movie.Read(dir.Path(), 1);
    EXPECT_TRUE(Has(messages, "VTS_01_0.IFO : Length error in TITLE_VOBU_ADDR_MAP"));
    EXPECT_EQ(movie.Titles.size(), 2u);
}

// Every program chain pointer of the table aims at one chain of 255 cells whose
// programs overlap: counted together they would mean billions of chapter cells.
TEST(IFOReaderTest, AChainRepeatedOverAndOverIsReadInBoundedTimeAndMemory) {
    std::vector<uint8_t> bytes = tsm::test::SampleTitleSet().Build();
    // The built file is a whole number of sectors, five, so the new table starts exactly at sector
    // 5 and the pointer below can name it.
    const size_t table = bytes.size();
    IFOBuilder::Put32(bytes, 0xCC, static_cast<uint32_t>(table / 2048));
    // The chain follows directly after the pointers, at byte 524288; 65535 is the largest count
    // two bytes can hold.
    const size_t chain = 8 + 8 * 65535;
    // Room for the chain's fixed part, 255 program bytes and one of padding, and for each cell 24
    // bytes of playback and 4 of position.
    std::vector<uint8_t> pgci(chain + 0xEC + 256 + 255 * 28, 0);
    IFOBuilder::Put16(pgci, 0, 0xFFFF);
    IFOBuilder::Put32(pgci, 4, static_cast<uint32_t>(pgci.size() - 1));
    for (size_t i = 0; i < 65535; ++i) IFOBuilder::Put32(pgci, 12 + 8 * i, static_cast<uint32_t>(chain));
    pgci[chain + 2] = 255;
    pgci[chain + 3] = 255;
    IFOBuilder::Put16(pgci, chain + 0xE6, 0xEC);
    IFOBuilder::Put16(pgci, chain + 0xE8, 0xEC + 256);
    IFOBuilder::Put16(pgci, chain + 0xEA, 0xEC + 256 + 255 * 24);
    // Starts alternate between cell 1 and cell 255, so every other program spans at least 254
    // cells. That is over 32000 chapter cells for one chain, and some two billion for 65535 of
    // them.
    for (size_t p = 0; p < 255; ++p) pgci[chain + 0xEC + p] = p % 2 ? 255 : 1;
    for (size_t k = 0; k < 255; ++k) {
        // All cells carry the ids 1.1, which the sample's address table does contain.
        IFOBuilder::Put16(pgci, chain + 0xEC + 256 + 255 * 24 + 4 * k, 1);
        pgci[chain + 0xEC + 256 + 255 * 24 + 4 * k + 3] = 1;
    }
    bytes.insert(bytes.end(), pgci.begin(), pgci.end());

    auto read = ReadIFO(bytes);
    EXPECT_TRUE(Has(read->messages, "VTS_01_0.IFO : Length error in PGCI"));
    size_t cells = 0;
    for (const CDVD::CTitle& title : read->movie->Titles)
        for (const CDVD::CAngle& angle : title.Angles)
            for (const CDVD::CChapter& chapter : angle.Chapters) cells += chapter.Cells.size();
    // The reader must stop early yet keep what it had read by then: some cells, but at most
    // 1048576.
    EXPECT_GT(cells, 0u);
    EXPECT_LE(cells, size_t{1} << 20);
}

}  // namespace
