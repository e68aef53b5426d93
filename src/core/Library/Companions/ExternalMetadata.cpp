/*
 * Fills a media file's record from companion files in its folder and, for series data, from nearby
 * folders. GetMetadataExternal picks the candidates; ParseMetadataExternal turns each into text,
 * parses it as JSON or XML, checks the XML root and hands a cursor to the reader of that format.
 * The readers write straight into the shared record: single values are overwritten by later files,
 * while genres, studios, artists and authors accumulate. A file that fails to parse is logged and
 * skipped, and the next candidate is still tried.
 */
#include "core/Library/Companions/ExternalMetadata.h"

#include <jansson.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/InternetDate.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"
#include "platform/xml/XmlDocument.h"

namespace {

constexpr const char* kParse = "CThreadProcessFile::ParseMetadataExternal";

using Listing = CCompanionListing;

// Walks the elements of one level the way the readers ask: the next element of a
// name after the current one, back to the start of the level, into and out of
// the current element. Names compare ignoring case.
class XmlCursor {
public:
    explicit XmlCursor(pugi::xml_node parent) : m_Parent(parent) {}

    // A miss leaves the cursor where it was, so a later search for another name sees only the
    // siblings after the last hit. Readers call ResetFind when the elements may come in any order.
    bool Find(const char* name) {
        pugi::xml_node node = m_Current ? m_Current.next_sibling() : m_Parent.first_child();
        for (; node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element || !tsm::str::EqualsNoCase(node.name(), name)) continue;
            m_Current = node;
            return true;
        }
        return false;
    }
    XmlCursor& Reset() {
        m_Current = pugi::xml_node();
        return *this;
    }
    bool ResetFind(const char* name) { return Reset().Find(name); }
    // Has no check of its own: call it only after a successful find, because without a current
    // element the level would become empty.
    void Into() {
        m_Parent = m_Current;
        m_Current = pugi::xml_node();
    }
    // Makes the element just left current again, so a loop over its siblings goes on with the one
    // after it. Each Into in a loop needs its Out, or the loop would continue at the wrong level.
    void Out() {
        m_Current = m_Parent;
        m_Parent = m_Parent.parent();
    }
    // pugixml gives the first text or CDATA child here, and an empty string when the element has
    // none.
    std::string Text() const { return m_Current.text().get(); }
    std::string Trimmed() const {
        std::string text = Text();
        return tsm::str::Trim(text);
    }

private:
    pugi::xml_node m_Parent;
    pugi::xml_node m_Current;
};

// Parsing stops at the first character that is not a digit: "8.7" gives 8 and "05" gives 5, as the
// base is fixed at 10. Text without a leading number gives 0, which callers store like any other
// value.
int LeadingNumber(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// The one way into the record's lists. The duplicate check also covers entries added by files read
// earlier, so the same genre in two files is kept once.
void AddToList(CDBMetadataList& list, const std::string& value) {
    if (value.empty() || CDBFuncs::IsMetadataInList(value, list)) return;
    auto entry = std::make_unique<CDBMetadata>();
    entry->Data = value;
    list.push_back(std::move(entry));
}

// Replaces the sort title too, so a separate sort title has to be written after this call.
void SetTitle(CDBItemFile* record, const std::string& title) {
    record->Title = title;
    record->SortTitle = title;
}

// "2010-05-23": the year before the first dash, the month from the two
// characters before the second.
void SetYearMonth(CDBItemFile* record, const std::string& text) {
    // For "2010-05-23" the dashes are at 4 and 7: the year is 2010 and the two characters from
    // position 5 give month 5. With no dash the whole text is read as the year, and without a
    // second dash the month stays as it was.
    const size_t first = text.find('-');
    record->Year = LeadingNumber(text.substr(0, first));
    if (first == std::string::npos) return;
    const size_t second = text.find('-', first + 1);
    if (second != std::string::npos && second > 1) record->Month = LeadingNumber(text.substr(second - 2, 2));
}

// The text of the element when it has any after trimming.
bool Take(const XmlCursor& cursor, std::string& text) {
    // The buffer is overwritten even when the result is false, so callers use it only behind this
    // test; a blank element then leaves the record's field alone.
    text = cursor.Trimmed();
    return !text.empty();
}

void SplitInto(CDBMetadataList& list, const std::string& text, char separator, bool trim) {
    // Each piece is a copy, so it can be trimmed in place. Pieces that end up empty are dropped by
    // AddToList.
    for (std::string piece : tsm::str::Split(text, separator)) {
        if (trim) tsm::str::Trim(piece);
        AddToList(list, piece);
    }
}

void ParseCatalogue(XmlCursor& xml, CDBItemFile* record) {
    std::string text;
    if (xml.Find("PRODUCTIONYEAR") && Take(xml, text)) record->Year = LeadingNumber(text);
    if (xml.ResetFind("DESCRIPTION") && Take(xml, text)) record->Description = text;
    // The rating sits one level down, in VALUE. MPAARATING is read afterwards and replaces it when
    // both are filled.
    if (xml.ResetFind("PARENTALRATING")) {
        xml.Into();
        if (xml.Find("VALUE") && Take(xml, text)) record->Parental = CDBFuncs::ParseParentalRating(text);
        xml.Out();
    }
    if (xml.ResetFind("MPAARATING") && Take(xml, text)) record->Parental = CDBFuncs::ParseParentalRating(text);
    // The presence of LOCALTITLE decides, not its content: ORIGINALTITLE is consulted only when
    // there is no LOCALTITLE element at all.
    if (xml.ResetFind("LOCALTITLE")) {
        if (Take(xml, text)) SetTitle(record, text);
    } else if (xml.ResetFind("ORIGINALTITLE") && Take(xml, text)) {
        SetTitle(record, text);
    }
    // Must follow the title, because SetTitle would overwrite the sort title with the title
    // itself.
    if (xml.ResetFind("SORTITLE") && Take(xml, text)) record->SortTitle = text;
    // Reads the first group element of that name. Each item may itself hold several values:
    // "Action, Drama" in one GENRE becomes two entries, trimmed of the space after the comma.
    const auto lists = [&](const char* group, const char* item, CDBMetadataList& list) {
        if (!xml.ResetFind(group)) return;
        xml.Into();
        while (xml.Find(item))
            if (Take(xml, text)) SplitInto(list, text, ',', true);
        xml.Out();
    };
    lists("GENRES", "GENRE", record->Genres);
    lists("STUDIOS", "STUDIO", record->Studios);
    if (xml.ResetFind("PERSONS")) {
        xml.Into();
        while (xml.Find("PERSON")) {
            xml.Into();
            // TYPE chooses the list: actors go to the artists, directors to the authors, and
            // people of other types are passed over.
            if (xml.Find("TYPE")) {
                const std::string type = xml.Trimmed();
                CDBMetadataList* list = tsm::str::EqualsNoCase(type, "ACTOR")      ? &record->Artists
                                        : tsm::str::EqualsNoCase(type, "DIRECTOR") ? &record->Authors
                                                                                   : nullptr;
                // The search restarts within the person because NAME may stand before TYPE.
                if (list && xml.ResetFind("NAME") && Take(xml, text)) AddToList(*list, text);
            }
            xml.Out();
        }
        xml.Out();
    }
    if (xml.ResetFind("RATING") && Take(xml, text)) record->Rating = LeadingNumber(text);
    tsm::OleDateTime released;
    // The date is assigned only when the text could be parsed, so an unreadable one keeps the
    // earlier DateCreated.
    if (xml.ResetFind("RELEASEDATE") && Take(xml, text) && CDBFuncs::ParseDateTimeString(text, released))
        record->DateCreated = released;
}

void ParseSeries(XmlCursor& xml, CDBItemFile* record) {
    std::string text;
    if (xml.Find("EPISODENAME") && Take(xml, text)) SetTitle(record, text);
    if (xml.Find("SERIESNAME") && Take(xml, text)) record->Album = text;
    if (xml.ResetFind("OVERVIEW") && Take(xml, text)) record->Description = text;
    // These lists are divided at '|', so "Drama|Comedy" gives two genres. Guest stars join the
    // actors in the same artist list.
    if (xml.ResetFind("GENRE") && Take(xml, text)) SplitInto(record->Genres, text, '|', false);
    if (xml.ResetFind("ACTORS") && Take(xml, text)) SplitInto(record->Artists, text, '|', false);
    if (xml.ResetFind("GUESTSTARS") && Take(xml, text)) SplitInto(record->Artists, text, '|', false);
    if (xml.ResetFind("DIRECTOR") && Take(xml, text)) SplitInto(record->Authors, text, '|', false);
    if (xml.ResetFind("FIRSTAIRED") && Take(xml, text)) SetYearMonth(record, text);
}

void ParseNfo(XmlCursor& xml, CDBItemFile* record) {
    std::string text;
    if (xml.Find("YEAR") && Take(xml, text)) record->Year = LeadingNumber(text);
    // Comes after YEAR, so the year of a filled AIRED replaces it, and a full date also supplies
    // the month.
    if (xml.ResetFind("AIRED") && Take(xml, text)) SetYearMonth(record, text);
    if (xml.ResetFind("RATING") && Take(xml, text)) record->Rating = LeadingNumber(text);
    if (xml.ResetFind("MPAA") && Take(xml, text)) record->Parental = CDBFuncs::ParseParentalRating(text);
    if (xml.ResetFind("PLOT") && Take(xml, text)) record->Description = text;
    if (xml.ResetFind("TITLE") && Take(xml, text)) SetTitle(record, text);
    // The loop takes every GENRE of the level, so it has to start from the first element and not
    // from the last hit.
    xml.Reset();
    while (xml.Find("GENRE"))
        if (Take(xml, text)) AddToList(record->Genres, text);
    if (xml.ResetFind("DIRECTOR") && Take(xml, text)) AddToList(record->Authors, text);
    if (xml.ResetFind("ARTIST") && Take(xml, text)) AddToList(record->Artists, text);
    if (xml.ResetFind("ALBUM") && Take(xml, text)) record->Album = text;
    xml.Reset();
    // Each ACTOR is an element with a NAME inside; the names are added behind an ARTIST already
    // taken.
    while (xml.Find("ACTOR")) {
        xml.Into();
        if (xml.Find("NAME") && Take(xml, text)) AddToList(record->Artists, text);
        xml.Out();
    }
}

void ParsePackage(XmlCursor& xml, CDBItemFile* record) {
    std::string text;
    if (xml.Find("YEAR") && Take(xml, text)) record->Year = LeadingNumber(text);
    if (xml.ResetFind("PLOT") && Take(xml, text)) record->Description = text;
    if (xml.ResetFind("TITLE") && Take(xml, text)) SetTitle(record, text);
    if (xml.ResetFind("RATING") && Take(xml, text)) record->Rating = LeadingNumber(text);
    if (xml.ResetFind("CERTIFICATION") && Take(xml, text)) record->Parental = CDBFuncs::ParseParentalRating(text);
    // People, genres and studios share one shape, a group element with repeated NAME children, and
    // only the first group of each name is read.
    const auto names = [&](const char* group, CDBMetadataList& list) {
        if (!xml.ResetFind(group)) return;
        xml.Into();
        while (xml.Find("NAME"))
            if (Take(xml, text)) AddToList(list, text);
        xml.Out();
    };
    names("DIRECTOR", record->Authors);
    names("GENRE", record->Genres);
    names("ACTOR", record->Artists);
    names("STUDIO", record->Studios);
}

void ParsePropertyList(XmlCursor& xml, CDBItemFile* record) {
    if (!xml.Find("DICT")) return;
    xml.Into();
    // A property list puts a value after its key as a sibling, so ARRAY is searched for from the
    // matching KEY onward. Returning from inside a level is harmless here, because the caller does
    // not use the cursor again.
    if (!xml.Find("KEY") || !tsm::str::EqualsNoCase(xml.Trimmed(), "METADATALIST") || !xml.Find("ARRAY")) return;
    xml.Into();
    while (xml.Find("DICT")) {
        xml.Into();
        while (xml.Find("KEY")) {
            // REAL is looked for after the matching key. If there is none the cursor stays on that
            // key, and the loop continues with the next KEY.
            if (!tsm::str::EqualsNoCase(xml.Trimmed(), "DATETIMEORIGINAL") || !xml.Find("REAL")) continue;
            const std::string text = xml.Text();
            if (text.empty()) continue;
            // The number is a date in days with the time of day as its fraction; in the OLE
            // convention 40321.5 is noon on 23 May 2010.
            const tsm::OleDateTime date(std::strtod(text.c_str(), nullptr));
            if (date.GetStatus() != tsm::OleDateTime::valid) continue;
            // Several entries may carry a date; the last valid one stays, and the three fields are
            // always set together.
            record->DateCreated = date;
            record->Year = date.GetYear();
            record->Month = date.GetMonth();
        }
        xml.Out();
    }
}

std::string JsonText(json_t* object, const char* key) {
    // jansson returns null for a missing key, a null object or a value that is not a string, and
    // all of these become an empty string.
    const char* text = json_string_value(json_object_get(object, key));
    return text ? text : "";
}

void JsonNames(json_t* array, CDBMetadataList& list) {
    size_t index;
    json_t* element;
    // A missing list needs no test by the caller, since jansson treats a null array as having no
    // elements. A person named twice in the crew is added once.
    json_array_foreach(array, index, element) AddToList(list, JsonText(element, "name"));
}

void ParseMovieJson(const std::string& text, CDBItemFile* record) {
    json_error_t error;
    // The nodes fetched below are borrowed references that live only as long as the root, which is
    // released once on every way out. Empty text from a failed read ends in the error branch.
    std::unique_ptr<json_t, void (*)(json_t*)> root(json_loadb(text.data(), text.size(), 0, &error), json_decref);
    if (!root) {
        LIB_LOG(SEVERE, kParse, "Error in JSON: %d %d %d: %s", error.line, error.column, error.position, error.text);
        return;
    }
    json_t* object = root.get();
    if (json_object_get(object, "title")) SetTitle(record, JsonText(object, "title"));
    if (json_object_get(object, "overview")) record->Description = JsonText(object, "overview");
    // The fraction is cut off, so 7.9 is stored as 7. A vote that is not a number stores 0, while
    // a missing one leaves the rating alone.
    if (json_t* vote = json_object_get(object, "vote_average"))
        record->Rating = json_is_number(vote) ? static_cast<int>(json_number_value(vote)) : 0;
    JsonNames(json_object_get(object, "genres"), record->Genres);
    JsonNames(json_object_get(object, "production_companies"), record->Studios);
    if (json_object_get(object, "release_date")) {
        std::string date = JsonText(object, "release_date");
        // Rewrites a long zero fraction and offset into the short UTC form:
        // "2010-05-23T00:00:00.0000000+00:00" becomes "2010-05-23T00:00:00Z" before it is parsed.
        tsm::str::Replace(date, ".0000000+00:00", "Z");
        tsm::DateFields fields;
        if (tsm::ParseInternetDate(date, fields)) {
            const tsm::OleDateTime released(fields.year, fields.month, fields.day, fields.hour, fields.minute,
                                            fields.second);
            if (released.GetStatus() == tsm::OleDateTime::valid) record->DateCreated = released;
        }
    }
    json_t* casts = json_object_get(object, "casts");
    JsonNames(json_object_get(casts, "cast"), record->Artists);
    JsonNames(json_object_get(casts, "crew"), record->Authors);
    size_t index;
    json_t* country;
    // Only the first US entry counts: the loop ends there whether or not it has a certification,
    // and other countries are skipped.
    json_array_foreach(json_object_get(json_object_get(object, "releases"), "countries"), index, country) {
        if (!tsm::str::EqualsNoCase(JsonText(country, "iso_3166_1"), "US")) continue;
        if (json_object_get(country, "certification"))
            record->Parental = CDBFuncs::ParseParentalRating(JsonText(country, "certification"));
        break;
    }
}

// The file's bytes as UTF-8 text without a leading signature; "" when it cannot be
// read, is too large, or has 3 bytes or less.
std::string ReadMetadataText(const std::string& path) {
    // Opened at the end so that the position gives the size, which is checked before any buffer is
    // allocated.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        LIB_LOG(SEVERE, kParse, "File: %s (%d, %d)", path.c_str(), 0, errno);
        return "";
    }
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > CExternalMetadata::kMaxSize) {
        LIB_LOG(SEVERE, kParse, "File: %s (%d, %d)", path.c_str(), 0, EFBIG);
        return "";
    }
    if (size <= 3) return "";
    file.seekg(0);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that became shorter since it was measured fails here too, so partly read text never
    // reaches a parser.
    if (!file.read(text.data(), size)) {
        LIB_LOG(SEVERE, kParse, "File: %s (%d, %d)", path.c_str(), 0, errno);
        return "";
    }
    // The JSON parser would reject these signature bytes ahead of the opening brace.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

// Appends a candidate found in the listing of its folder (ignoring case).
void ParseIfPresent(const std::string& folder, const Listing& listing, const std::string& name, CDBItemFile* record,
                    int format, bool* found = nullptr) {
    const std::string path = CDBFuncs::FindCompanionFile(folder, listing, name);
    // Reports that the file exists, not that it could be parsed: a broken file still keeps the
    // caller from trying its alternatives.
    if (found) *found = !path.empty();
    if (!path.empty()) CExternalMetadata::ParseMetadataExternal(path, record, format);
}

std::string ParentOf(const std::string& folder) {
    std::string parent = folder;
    // At the top of the path removing a component fails or changes nothing; the empty result ends
    // the caller's climb.
    if (!tsm::path::RemoveFileSpec(parent) || parent == folder) return "";
    return parent;
}

}  // namespace

// For "/media/Trip.m2ts" the folder is "/media", the file name "Trip.m2ts" and the base name
// "Trip", so the candidates include "Trip.xml" and "Trip.m2ts.tgmd".
void CExternalMetadata::GetMetadataExternal(const std::string& mediaPath, CDBItemFile* record) {
    std::string folder = mediaPath;
    tsm::path::RemoveFileSpec(folder);
    std::string fileName = mediaPath;
    tsm::path::StripPath(fileName);
    const std::string extension = tsm::path::Extension(fileName);
    std::string baseName = fileName;
    tsm::path::RemoveExtension(baseName);
    // Listed once and shared by all lookups in this folder.
    const Listing listing = CDBFuncs::ListCompanionFolder(folder);

    // Changing the order of these calls changes which file wins when several carry the same title,
    // year or rating.
    ParseIfPresent(folder, listing, baseName + ".xml", record, kCatalogue);
    ParseIfPresent(folder, listing, "mymovies.xml", record, kMyMovies);
    ParseIfPresent(folder, listing, "movie.xml", record, kMovieXml);
    ParseIfPresent(folder, listing, baseName + ".nfo", record, kNfo);
    ParseIfPresent(folder, listing, "movie.nfo", record, kMovieNfo);
    ParseIfPresent(folder, listing, "tvshow.nfo", record, kTvShowNfo);
    ParseIfPresent(folder, listing, fileName + ".tgmd", record, kPackage);
    ParseIfPresent(folder, listing, "tmdb3.json", record, kMovieJson);
    bool seriesHere = false;
    ParseIfPresent(folder, listing, "series.xml", record, kSeries, &seriesHere);
    if (!seriesHere) {
        std::string parent = folder;
        // Climbs at most two folders, as from a season to its show and the folder above, and tries
        // both even when the first one has the file.
        for (int level = 0; level < 2; ++level) {
            parent = ParentOf(parent);
            if (parent.empty()) break;
            ParseIfPresent(parent, CDBFuncs::ListCompanionFolder(parent), "series.xml", record, kSeries);
        }
        // Read after the series files, so the values for this one episode replace those of the
        // whole series.
        const std::string metadata = CDBFuncs::FindCompanionFolder(folder, listing, "metadata");
        if (!metadata.empty())
            ParseIfPresent(metadata, CDBFuncs::ListCompanionFolder(metadata), baseName + ".xml", record, kSeries);
    }
    if (tsm::str::EqualsNoCase(extension, ".m2ts")) {
        bool full = false;
        // For "Trip.m2ts" this tries "Trip.m2ts.modd" first, and "Trip.modd" only when the first
        // does not exist.
        ParseIfPresent(folder, listing, fileName + ".modd", record, kPropertyList, &full);
        if (!full) ParseIfPresent(folder, listing, baseName + ".modd", record, kPropertyList);
    }
}

void CExternalMetadata::ParseMetadataExternal(const std::string& path, CDBItemFile* record, int format) {
    std::string text;
    // A package is an archive, so its text comes from ReadZipNFO; the other formats are read
    // directly as plain files.
    if (format == kPackage) {
        text = CDBFuncs::ReadZipNFO(path);
    } else {
        text = ReadMetadataText(path);
    }
    // Has to branch off before the XML parser, which would refuse JSON text.
    if (format == kMovieJson) {
        ParseMovieJson(text, record);
        return;
    }
    // Must outlive the root and the cursor below, which only point into it.
    tsm::xml::XmlDocument document;
    if (!document.Parse(text, kMaxSize) || !document.Root()) {
        LIB_LOG(SEVERE, kParse, "Unable to parse external metadata file (%s): %s", document.GetError().c_str(),
                path.c_str());
        return;
    }
    const pugi::xml_node root = document.Root();
    // File names such as "movie.xml" are shared by many tools, so the root element confirms the
    // kind of content. A root of another name is ignored without a log entry.
    const auto rootIs = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (tsm::str::EqualsNoCase(root.name(), name)) return true;
        return false;
    };
    // The cursor starts among the children of the root, so the readers search for fields directly
    // and never meet the root itself.
    XmlCursor xml(root);
    switch (format) {
        case kCatalogue:
        case kMyMovies:
        case kMovieXml:
            if (rootIs({"TITLE", "ITEM"})) ParseCatalogue(xml, record);
            break;
        case kSeries:
            if (rootIs({"SERIES", "ITEM"})) ParseSeries(xml, record);
            break;
        case kNfo:
        case kMovieNfo:
        case kTvShowNfo:
            if (rootIs({"MOVIE", "EPISODEDETAILS", "MUSICVIDEO", "TVSHOW"})) ParseNfo(xml, record);
            break;
        case kPackage:
            if (rootIs({"MOVIE"})) ParsePackage(xml, record);
            break;
        case kPropertyList:
            if (rootIs({"PLIST"})) ParsePropertyList(xml, record);
            break;
        default:
            break;
    }
}
