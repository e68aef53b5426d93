#pragma once
// What the tests of served media share: a small library (a video clip, a song and
// a picture made by ffmpeg) behind a running server, renderers told apart by a word
// of their User-Agent, and requests made with curl from the peer namespace.

#include <string>
#include <utility>
#include <vector>

#include "MediaServerTestSupport.h"

namespace tsm::test {

// One answer as curl saw it.
struct Reply {
    int status = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body;
    std::string output;  // curl's own

    // The first field of that name, "<none>" when there is none.
    std::string Field(const std::string& name) const;
    int Count(const std::string& name) const;
};

std::string ReadAll(const std::string& path);
// The answers of a header dump, one per response in it.
std::vector<Reply> ParseHeaderDump(const std::string& text);

class MediaServingFixture : public PeerServerTest {
protected:
    static constexpr int kPort = 53290;

    void SetUp() override;
    void BuildLibrary();

    std::string Url(const std::string& path) const;
    // The resource path of a file in that kind.
    static std::string Id(long long file, int kind);
    // One request from the peer with curl: `extra` goes before the URL.
    Reply Request(const std::string& path, const std::string& agent, std::vector<std::string> extra = {},
                  bool head = false);
    // The first column of the first row of a query on the helper database, -1 for no row.
    long long CountRows(const std::string& sql);

    long long m_Clip = 0, m_Song = 0, m_Picture = 0;
    std::string m_ClipBytes;
};

}  // namespace tsm::test
