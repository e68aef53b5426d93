/*
 * Converts a language pack between its file form and a map of texts. Read loads the bytes and
 * leaves every check to Parse, which accepts a pack whole or not at all; Serialize writes the same
 * layout. Integers are assembled byte by byte, so the format does not depend on the machine's byte
 * order.
 */
#include "desktop/Base/LanguagePack.h"

#include <fstream>

namespace {

constexpr char kMagic[] = "TSMLANG\x1A";
// The seven letters and the 0x1A byte, without the literal's closing null.
constexpr size_t kMagicSize = 8;

class Reader {
public:
    explicit Reader(const std::string& bytes) : m_Bytes(bytes) {}
    bool Take(size_t count, uint64_t& value) {
        // The offset never passes the size, so this subtraction cannot wrap, whereas offset plus a
        // large length could on a 32-bit size_t.
        if (m_Bytes.size() - m_Offset < count) return false;
        value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= static_cast<uint64_t>(static_cast<unsigned char>(m_Bytes[m_Offset + i])) << (8 * i);
        m_Offset += count;
        return true;
    }
    bool Text(size_t length, std::string& text) {
        if (m_Bytes.size() - m_Offset < length) return false;
        text = m_Bytes.substr(m_Offset, length);
        m_Offset += length;
        return true;
    }
    bool AtEnd() const { return m_Offset == m_Bytes.size(); }

private:
    const std::string& m_Bytes;
    // Reading starts behind the magic, so the caller must have checked it first; shorter input
    // would break the subtractions above.
    size_t m_Offset = kMagicSize;
};

void Put(std::string& out, uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::optional<LanguagePack> LanguagePack::Parse(const std::string& bytes) {
    if (bytes.size() > kMaxBytes || bytes.compare(0, kMagicSize, kMagic, kMagicSize) != 0) return std::nullopt;
    Reader reader(bytes);
    uint64_t language = 0, version = 0, count = 0;
    if (!reader.Take(2, language) || !reader.Take(2, version) || !reader.Take(4, count)) return std::nullopt;
    if (version != kVersion || language == 0) return std::nullopt;
    LanguagePack pack;
    pack.languageId = static_cast<uint16_t>(language);
    // The count reserves no memory; one that is too large fails at the first missing entry. A
    // repeated id keeps its last text.
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t id = 0, length = 0;
        std::string text;
        if (!reader.Take(4, id) || !reader.Take(4, length) || !reader.Text(length, text)) return std::nullopt;
        pack.texts[static_cast<unsigned>(id)] = std::move(text);
    }
    if (!reader.AtEnd()) return std::nullopt;
    return pack;
}

std::optional<LanguagePack> LanguagePack::Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // One byte over the limit is read, so that Parse rejects an oversized file instead of seeing a
    // cut one.
    std::string bytes(kMaxBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    return Parse(bytes);
}

std::string LanguagePack::Serialize() const {
    std::string out(kMagic, kMagicSize);
    Put(out, languageId, 2);
    Put(out, kVersion, 2);
    Put(out, texts.size(), 4);
    for (const auto& [id, text] : texts) {
        Put(out, id, 4);
        Put(out, text.size(), 4);
        out += text;
    }
    return out;
}
