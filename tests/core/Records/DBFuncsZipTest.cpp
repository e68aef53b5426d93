/*
 * Checks how CDBFuncs finds a named entry in a ZIP package and delivers its stored or inflated
 * bytes. One test packs with Python's zipfile; the others build packages with LocalEntry, so that
 * a header can be cut short, moved to a chosen offset or given a false size. These hand-made
 * packages have local headers and data but no central directory, so entries must be found by
 * scanning for the headers themselves. The fixture writes each package to its temporary folder,
 * and Read hands back both the bytes and the success flag.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Database/Main/DBFuncs.h"
#include "support/FileText.h"
#include "support/TempDir.h"

// POSIX leaves the declaration of this variable to the program; posix_spawn gets it below so that
// the child inherits the environment.
extern char** environ;

namespace {

using tsm::test::ReadFile;

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Bytes that look like a picture: every value, no accidental "PK\3\4".
std::string Picture(size_t size) {
    std::string bytes(size, '\0');
    // From one byte to the next the value grows by 7, or by 8 where i reaches a multiple of 251,
    // modulo 256. After 'P' (80) comes 87 or 88 and never 'K' (75), so the scan for a header
    // cannot stop inside the picture.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::string RawDeflate(const std::string& plain) {
    z_stream z{};
    // Negative window bits make zlib write raw deflate data without its own header and checksum,
    // which is the form a ZIP entry holds.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. It gives the largest possible output size, so the
    // single deflate call with Z_FINISH has room to complete.
    std::string out(deflateBound(&z, plain.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the upper bound down to the bytes really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A local header with its data, as an archiver writes it; `sizeInHeader` (when
// not -1) replaces the size written into the header.
std::string LocalEntry(const std::string& name, const std::string& plain, unsigned method = 0,
                       const std::string& extra = "", unsigned flags = 0, long long sizeInHeader = -1) {
    // Method 8 is the one that compresses. Any other number keeps the plain bytes, so method 12
    // gives a header naming an unsupported method above ordinary data.
    const std::string data = method == 8 ? RawDeflate(plain) : plain;
    // The test is for 0 or more, not for nonzero, because a size of 0 is a real override: the data
    // descriptor case needs it.
    const auto size = static_cast<uint32_t>(sizeInHeader >= 0 ? sizeInHeader : static_cast<long long>(data.size()));
    std::string header = "PK\x03\x04";
    // ZIP numbers are little endian, so the low byte goes first: 20 is written as 14 00 in hex.
    const auto put16 = [&](unsigned v) {
        header += static_cast<char>(v & 0xFF);
        header += static_cast<char>((v >> 8) & 0xFF);
    };
    // Low half first, for the same byte order: 3000 is 0BB8 in hex and is written as B8 0B 00 00.
    const auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The calls from here on must keep the order of the local header: version needed, flags,
    // method, time, date, CRC, packed size, plain size, name length, extra length. With the
    // signature that makes 4 + 5*2 + 3*4 + 2*2 = 30 bytes, the figure on which the offsets in the
    // tests rest.
    put16(20);
    put16(flags);
    put16(method);
    put16(0);
    put16(0);
    // The checksum covers the plain bytes, also when the entry is deflated.
    put32(
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size()))));
    put32(size);
    // This is the true plain size even when sizeInHeader falsifies the packed size above.
    put32(static_cast<uint32_t>(plain.size()));
    put16(static_cast<unsigned>(name.size()));
    put16(static_cast<unsigned>(extra.size()));
    return header + name + extra + data;
}

class DBFuncsZip : public ::testing::Test {
protected:
    std::string Package(const std::string& bytes) {
        // The counter gives each package a file of its own, so one made earlier in a test stays
        // readable after the next is written.
        const std::string path = dir.File("package" + std::to_string(++count) + ".tgmd");
        WriteFile(path, bytes);
        return path;
    }
    // Returns whatever reached the stream, also after a failure, so a caller has to look at ok to
    // tell an empty entry from a refused one.
    std::string Read(const std::string& path, const std::string& name, bool& ok, size_t cap = CDBFuncs::kMaxCoverSize) {
        std::ostringstream out;
        ok = CDBFuncs::ReadZipEntry(path, name, out, cap);
        return out.str();
    }
    tsm::test::TempDir dir;
    int count = 0;
};

// Covers packages from an independent archiver, with a central directory and with entries whose
// names differ from the wanted one by case or by one more letter. These stand before the real
// COVER in the first package, so a loose comparison would return the wrong bytes.
TEST_F(DBFuncsZip, PackageWrittenByPythonZipfile) {
    const std::string cover = Picture(5000);
    const std::string nfo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><movie><title>Été</title></movie>\n";
    WriteFile(dir.File("cover.jpg"), cover);
    WriteFile(dir.File("nfo.xml"), nfo);
    const std::string script =
        "import sys, zipfile\n"
        "d = sys.argv[1]\n"
        "with zipfile.ZipFile(d + 'p.tgmd', 'w') as z:\n"
        "    z.writestr('COVERS', b'not this one', zipfile.ZIP_STORED)\n"
        "    z.writestr('cover', b'nor this one', zipfile.ZIP_STORED)\n"
        "    z.write(d + 'cover.jpg', 'COVER', zipfile.ZIP_STORED)\n"
        "    z.write(d + 'nfo.xml', 'NFO', zipfile.ZIP_DEFLATED)\n"
        "with zipfile.ZipFile(d + 'q.tgmd', 'w') as z:\n"
        "    z.write(d + 'cover.jpg', 'COVER', zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('cover', b'x', zipfile.ZIP_STORED)\n";
    // The script appends file names directly to this argument, so the folder path has to end with
    // a slash.
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, dir.Path()};
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which must stay alive and unchanged until the
    // spawn; the list ends with a null pointer.
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, hence the full path of the interpreter, and it returns an
    // error number rather than setting errno.
    ASSERT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Stored cover, deflated metadata; the similar names do not match.
    EXPECT_TRUE(CDBFuncs::ExtractZipCover(dir.File("p.tgmd"), dir.File("out.jpg")));
    EXPECT_EQ(ReadFile(dir.File("out.jpg")), cover);
    EXPECT_EQ(CDBFuncs::ReadZipNFO(dir.File("p.tgmd")), nfo);
    // Deflated cover; no metadata entry.
    EXPECT_TRUE(CDBFuncs::ExtractZipCover(dir.File("q.tgmd"), dir.File("out2.jpg")));
    EXPECT_EQ(ReadFile(dir.File("out2.jpg")), cover);
    EXPECT_EQ(CDBFuncs::ReadZipNFO(dir.File("q.tgmd")), "");
}

// The header of COVER takes 30 bytes plus 5 for the name, so 35 before the boundary puts the data
// at offset 1024. With 1 only the 'P' lies in the first block, with 30 the name starts the second,
// and with 34 its last letter does. For {600, 2000} the header starts at 424 and the data at 424 +
// 35 + 2000 = 2459; for {35, 1024} the extra field fills the second block exactly.
TEST_F(DBFuncsZip, HeadersAndDataAcrossTheReadWindow) {
    const std::string cover = Picture(3000);
    // Where the header starts, counted back from the end of the first 1024-byte block,
    // and how long an extra field it carries.
    const struct {
        size_t beforeBoundary;
        size_t extra;
    } cases[] = {
        {1, 0},    {4, 0},      {29, 0},    {30, 0}, {34, 0},  // header crosses the boundary
        {35, 0},                                               // header ends exactly there: data starts the next block
        {36, 0},   {600, 2000}, {35, 1024},                    // extra field reaching past the block
        {1024, 0},                                             // header at the very start
    };
    for (const auto& c : cases) {
        for (unsigned method : {0u, 8u}) {
            const std::string path = Package(std::string(1024 - c.beforeBoundary, 'x') +
                                             LocalEntry("COVER", cover, method, std::string(c.extra, 'e')));
            bool ok = false;
            EXPECT_EQ(Read(path, "COVER", ok), cover) << c.beforeBoundary << "/" << c.extra << "/" << method;
            EXPECT_TRUE(ok) << c.beforeBoundary << "/" << c.extra << "/" << method;
        }
    }
}

TEST_F(DBFuncsZip, FirstMatchingHeaderInFileOrderWins) {
    // A stored package inside a package: the scan does not follow entry sizes.
    const std::string inner = LocalEntry("NFO", "inner");
    // The inner NFO header lies in the data of BOX, ahead of the outer one, and is therefore met
    // first.
    const std::string path = Package(LocalEntry("BOX", inner) + LocalEntry("NFO", "outer"));
    EXPECT_EQ(CDBFuncs::ReadZipNFO(path), "inner");
    // An empty entry is a whole entry.
    bool ok = false;
    EXPECT_EQ(Read(Package(LocalEntry("NFO", "")), "NFO", ok), "");
    EXPECT_TRUE(ok);
}

// Each case fails for one reason. In the one that is not deflate, the first 35 bytes keep a sound
// header and the picture follows it. Its leading bytes 0, 7, 14, 21, 28 announce a stored block
// whose length 0E07 is not the complement of 1C15, so inflating stops with an error.
TEST_F(DBFuncsZip, DamagedOrUnsupportedPackagesGiveNothing) {
    const std::string cover = Picture(3000);
    const std::string whole = LocalEntry("COVER", cover);
    const std::string deflated = LocalEntry("COVER", cover, 8);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"ends inside the data", whole.substr(0, whole.size() - 1)},
        {"ends inside the header", whole.substr(0, 20)},
        {"ends inside deflated data", deflated.substr(0, deflated.size() - 10)},
        {"no such entry", LocalEntry("COVERS", cover) + LocalEntry("cover", cover)},
        {"method 12", LocalEntry("COVER", cover, 12)},
        {"deflated data that is not deflate", LocalEntry("COVER", "", 8, "", 0, 3000).substr(0, 35) + cover},
        {"size deferred to a data descriptor", LocalEntry("COVER", cover, 8, "", 0x08, 0)},
        {"size beyond the end of the file", LocalEntry("COVER", cover, 0, "", 0, 4000)},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        const std::string path = Package(c.bytes);
        // Starts as true, so that a false below must have been set by the call.
        bool ok = true;
        Read(path, "COVER", ok);
        EXPECT_FALSE(ok) << c.what;
    }
    EXPECT_FALSE(CDBFuncs::ExtractZipCover(dir.File("absent.tgmd"), dir.File("t.jpg")));
    // A FIFO is never opened for reading (it would block).
    ASSERT_EQ(::mkfifo(dir.File("fifo.tgmd").c_str(), 0600), 0);
    EXPECT_EQ(CDBFuncs::ReadZipNFO(dir.File("fifo.tgmd")), "");
}

TEST_F(DBFuncsZip, EntriesOverTheSizeCapAreRefused) {
    const std::string cover = Picture(1000);
    bool ok = false;
    const std::string stored = Package(LocalEntry("COVER", cover));
    // The cap is inclusive: 1000 bytes are refused at 999 and delivered at 1000.
    Read(stored, "COVER", ok, 999);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Read(stored, "COVER", ok, 1000), cover);
    EXPECT_TRUE(ok);

    // Some 70 KiB that inflate to 16 MiB and one byte: over the metadata cap.
    const std::string bomb = Package(LocalEntry("NFO", std::string(CDBFuncs::kMaxNFOSize + 1, ' '), 8));
    // Shows that the package is small on disk, so a limit on the packed size alone would let it
    // through.
    EXPECT_LT(ReadFile(bomb).size(), 128u * 1024);
    EXPECT_EQ(CDBFuncs::ReadZipNFO(bomb), "");
    const std::string fits = Package(LocalEntry("NFO", std::string(CDBFuncs::kMaxNFOSize, ' '), 8));
    EXPECT_EQ(CDBFuncs::ReadZipNFO(fits).size(), CDBFuncs::kMaxNFOSize);
}

TEST_F(DBFuncsZip, CoverThatCannotBeWrittenIsAFailure) {
    const std::string path = Package(LocalEntry("COVER", Picture(100)));
    EXPECT_FALSE(CDBFuncs::ExtractZipCover(path, dir.File("missing/folder/t.jpg")));
    // A full disk: the write fails, not the read.
    if (::access("/dev/full", W_OK) == 0) {
        // Opening /dev/full succeeds and writing to it reports a full disk. A cover of 100 bytes
        // may wait in a stream buffer, so the error may show only on flushing or closing.
        EXPECT_FALSE(CDBFuncs::ExtractZipCover(path, "/dev/full"));
    }
}

}  // namespace
