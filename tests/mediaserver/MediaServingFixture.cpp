/*
 * Builds a library of one clip, one song and one picture, serves it on a fixed port, and turns
 * each curl request from the peer into a Reply. SetUp opens the library, fills it, writes the
 * renderer definitions and starts the server, stopping at the first step that fails. Request first
 * sets the renderer row to the wanted definition, then has curl write headers and body to two
 * files in the data folder and reads them back. Those file names are shared by all requests of a
 * test, so requests must run one after another.
 */
#include "MediaServingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "platform/runtime/StringUtil.h"

namespace tsm::test {

std::string Reply::Field(const std::string& name) const {
    for (const auto& [key, value] : fields)
        if (str::EqualsNoCase(key, name)) return value;
    return "<none>";
}

int Reply::Count(const std::string& name) const {
    return static_cast<int>(std::count_if(fields.begin(), fields.end(),
                                          [&](const auto& field) { return str::EqualsNoCase(field.first, name); }));
}

// A file that can't be opened reads as an empty string, which Request relies on when curl wrote
// nothing.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<Reply> ParseHeaderDump(const std::string& text) {
    std::vector<Reply> replies;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each status line opens a new reply, so the header lines after it belong to that
        // response. Header lines before the first status line are dropped.
        if (line.rfind("HTTP/", 0) == 0) {
            replies.emplace_back();
            replies.back().statusLine = line;
            // In "HTTP/1.1 206 Partial Content" the first blank is at 8, so atoi reads from 9 and
            // stops after 206.
            replies.back().status = std::atoi(line.c_str() + line.find(' ') + 1);
        } else if (const size_t colon = line.find(':'); colon != std::string::npos && !replies.empty()) {
            // The first colon divides name and value, so a value may hold colons itself. Blanks
            // before the value are skipped, and a value of nothing but blanks becomes empty.
            const size_t value = line.find_first_not_of(' ', colon + 1);
            replies.back().fields.emplace_back(line.substr(0, colon),
                                               value == std::string::npos ? "" : line.substr(value));
        }
    }
    return replies;
}

void MediaServingFixture::SetUp() {
    OpenLibrary();
    // A skip or fatal failure inside OpenLibrary returns from that function alone, so it has to be
    // asked for here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    BuildLibrary();
    if (HasFatalFailure()) return;
    // Each pair is a User-Agent word and the attributes of its Advanced element. A test picks one
    // by passing the word as the agent to Request.
    const std::string devices = WriteRendererDevices(m_Data.Path(), "serving-devices.tsmx",
                                                     {{"plainua", "fileext=\"0\""},
                                                      {"lgua", "type=\"lg\""},
                                                      {"recivaua", "type=\"reciva\""},
                                                      {"vizioua", "type=\"vizio\""},
                                                      {"revoua", "type=\"revo\""},
                                                      {"sonyua", "type=\"sony\""},
                                                      {"samsungua", "type=\"samsung\""},
                                                      {"seekua", "seektime=\"1\""},
                                                      {"noexttsua", "seektime=\"1\" extts=\"0\""},
                                                      {"nobytesua", "seektime=\"1\" seekbytes=\"0\""},
                                                      {"quickua", "fileext=\"0\" waitbytes=\"4096\" waitseconds=\"1\""},
                                                      {"maxsizeua", "fileext=\"0\" sizetrickimage=\"2\""}});
    StartServer(devices, kPort);
}

void MediaServingFixture::BuildLibrary() {
    const std::string song = MediaFixture("serve.mp3", {"-f", "lavfi", "-i", "sine=frequency=440", "-t", "2"});
    const std::string clip =
        MediaFixture("serve.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "3", "-c:v", "mpeg4"});
    const std::string photo = MediaFixture("serve.png", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"});
    // An empty path means the media file could not be made, and nothing is added then.
    ASSERT_FALSE(song.empty() || clip.empty() || photo.empty());
    m_Clip = Add(clip, "clip.mkv", m_DB->GetFolderIDBySubtype(1));
    m_Song = Add(song, "song.mp3", m_DB->GetFolderIDBySubtype(3));
    m_Picture = Add(photo, "photo.png", m_DB->GetFolderIDBySubtype(2));
    ASSERT_GT(m_Clip, 0);
    ASSERT_GT(m_Song, 0);
    ASSERT_GT(m_Picture, 0);
    // Read from the copy in the media folder, the file the library entry points to. Tests may
    // count on more than 2000 bytes of clip.
    m_ClipBytes = ReadAll(m_Media.Path() + "clip.mkv");
    ASSERT_GT(m_ClipBytes.size(), 2000u);
}

std::string MediaServingFixture::Url(const std::string& path) const {
    return "http://" + m_Peer->LocalAddress() + ":" + std::to_string(kPort) + path;
}

// File 12 in kind 3 gives "/0I12I3".
std::string MediaServingFixture::Id(long long file, int kind) {
    return "/0I" + std::to_string(file) + "I" + std::to_string(kind);
}

Reply MediaServingFixture::Request(const std::string& path, const std::string& agent, std::vector<std::string> extra,
                                   bool head) {
    // The row from an earlier request would otherwise keep its old definition, whatever User-Agent
    // is sent now.
    UseRenderer(agent);
    const std::string headerFile = m_Data.Path() + "reply.headers";
    const std::string bodyFile = m_Data.Path() + "reply.body";
    // Both files go first, so that a request that fails can't be read as the answer to the one
    // before.
    std::filesystem::remove(headerFile);
    std::filesystem::remove(bodyFile);
    // With --path-as-is curl leaves dot segments such as "/../" in the path, and the server sees
    // it as the test wrote it.
    std::vector<std::string> curl{"curl", "-s",  "-S", "--path-as-is", "--max-time", "20",
                                  "-A",   agent, "-D", headerFile,     "-o",         bodyFile};
    if (head) curl.push_back("-I");
    curl.insert(curl.end(), extra.begin(), extra.end());
    curl.push_back(Url(path));
    const ProcessResult run = RunProcess(m_Peer->Exec(curl), 30000);
    const std::string dump = ReadAll(headerFile);
    std::vector<Reply> replies = ParseHeaderDump(dump);
    // The dump can hold several responses, such as an interim one ahead of the final one; the last
    // counts. With none, the status stays 0 and output may tell why.
    Reply reply = replies.empty() ? Reply() : replies.back();
    reply.body = ReadAll(bodyFile);
    // With -I curl writes the headers where the body would go: what is more is body.
    if (head && reply.body.compare(0, dump.size(), dump) == 0) reply.body.erase(0, dump.size());
    reply.output = run.output;
    return reply;
}

// The query runs on the calling thread's helper database. A result of -1 means no row came back,
// which differs from a count of 0.
long long MediaServingFixture::CountRows(const std::string& sql) {
    tsm::db::Statement count(CDBHelper::GetDB(true)->GetConnection(), sql.c_str());
    return count.StepRow() ? count.Int64(0) : -1;
}

}  // namespace tsm::test
