/*
 * Escapes text for XML and finds the picture that a metadata file names. For the picture,
 * ReadMetadataFile loads the file within a size limit, the parser builds a document, and the kind
 * selects which elements are searched. FirstChildText takes a name from each element,
 * StaysInFolder checks it, and an accepted name is joined to the metadata file's folder. Failures
 * along the way end in an empty string.
 */
#include "core/Records/DBFuncsXml.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/Records/DBLog.h"
#include "platform/runtime/PathUtil.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlUtil.h"

namespace {

// The limit itself is excluded: the largest file read has 511999 bytes.
constexpr long kMaxMetadataFileSize = 512000;
constexpr size_t kMaxImageNameLength = 1024;

int ReplaceAll(std::string& text, char find, const char* replacement) {
    int count = 0;
    const size_t length = std::strlen(replacement);
    // The search resumes behind the inserted text. In "a&b" it goes on at index 6 of "a&amp;b";
    // resuming at 1 would find the new "&" again without end.
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + length)) {
        text.replace(at, 1, replacement);
        ++count;
    }
    return count;
}

// The metadata file is outside input: a name that is absolute or climbs out of the
// file's folder would turn any picture on the machine into a served thumbnail.
bool StaysInFolder(const std::string& name) {
    // Whole components are compared, so "a..b.jpg" passes, while "x/../b.jpg" is refused even
    // though it would stay inside the folder.
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// The first child text of `parent` among `names` that exists, cut to 1024 bytes.
std::string FirstChildText(pugi::xml_node parent, std::initializer_list<const char*> names) {
    // The order of the names is their priority, and the first child that exists decides, even with
    // an empty text.
    for (const char* name : names) {
        pugi::xml_node child = tsm::xml::FindChild(parent, name, tsm::xml::kMatchExact);
        if (!child) continue;
        std::string text = tsm::xml::GetText(child);
        // Shortened before the caller checks it, so the name checked is exactly the name used.
        if (text.size() > kMaxImageNameLength) text.resize(kMaxImageNameLength);
        return text;
    }
    return std::string();
}

// The file's text without a UTF-8 signature; false when it is not read (logged
// when reading failed).
bool ReadMetadataFile(const std::string& path, std::string& text) {
    // Only regular files: a FIFO named like a metadata file would block the scan.
    if (!tsm::path::IsRegularFile(path)) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long length = std::ftell(file.get());
    // A failed ftell gives -1 and is caught here too. With more than 3 bytes, something remains
    // after the signature is removed.
    if (length <= 3 || length >= kMaxMetadataFileSize) return false;
    try {
        text.resize(static_cast<size_t>(length));
        std::rewind(file.get());
        // A short read at the end of the file need not set errno, so an old value could otherwise
        // reach the log.
        errno = 0;
        if (std::fread(text.data(), 1, text.size(), file.get()) != text.size()) {
            DB_LOG(SEVERE, "CDBFuncs::GetFolderArtworkFromExternalFile", "File: %s (%d, %d)", path.c_str(),
                   std::ferror(file.get()) ? 1 : 0, errno);
            return false;
        }
    } catch (const std::bad_alloc&) {
        DB_LOG(SEVERE, "CDBFuncs::GetFolderArtworkFromExternalFile", "Memory: %s", path.c_str());
        return false;
    } catch (...) {
        DB_LOG(SEVERE, "CDBFuncs::GetFolderArtworkFromExternalFile", "General: %s", path.c_str());
        return false;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return true;
}

}  // namespace

int CDBFuncsXml::EscapeXML(std::string& text) {
    // "&" has to go first, or the "&" of a fresh "&lt;" would be escaped again to "&amp;lt;".
    ReplaceAll(text, '&', "&amp;");
    ReplaceAll(text, '<', "&lt;");
    ReplaceAll(text, '>', "&gt;");
    return ReplaceAll(text, '\'', "&apos;");
}

void CDBFuncsXml::EscapeXMLW(std::string& text) { EscapeXML(text); }

void CDBFuncsXml::EscapeXMLA(std::string& text) { EscapeXML(text); }

std::string CDBFuncsXml::GetFolderArtworkFromExternalFile(const std::string& path, int kind) {
    std::string text;
    if (!ReadMetadataFile(path, text)) return std::string();
    tsm::xml::XmlDocument document;
    if (!document.Parse(text, static_cast<size_t>(kMaxMetadataFileSize))) {
        // Our parser gives no number of its own: -1 stands for every parse failure.
        DB_LOG(SEVERE, "CDBFuncs::GetFolderArtworkFromExternalFile", "Unable to parse XML file (%d): %s", -1,
               path.c_str());
        return std::string();
    }
    const char* element = kind == 1 || kind == 2 ? "COVERS" : kind == 4 ? "SERIES" : nullptr;
    if (!element) return std::string();

    std::string folder = path;
    tsm::path::RemoveFileSpec(folder);
    std::string result;
    // The loop does not stop at a hit. Empty or refused names leave the earlier result alone:
    // "a.jpg" followed by "../b.jpg" still yields "a.jpg" in the folder.
    for (pugi::xml_node node : tsm::xml::FindChildren(document.Root(), element, tsm::xml::kMatchExact)) {
        const std::string name = kind == 4 ? FirstChildText(node, {"FILENAME", "BANNER", "POSTER", "FANART"})
                                           : FirstChildText(node, {"FRONT", "BACK"});
        if (name.empty()) continue;
        if (!StaysInFolder(name)) {
            DB_LOG(WARNING, "CDBFuncs::GetFolderArtworkFromExternalFile", "Image outside the folder refused: %s",
                   path.c_str());
            continue;
        }
        // Starts again from the folder, as Append would otherwise extend the path of an earlier
        // element.
        result = folder;
        tsm::path::Append(result, name);
    }
    return result;
}
