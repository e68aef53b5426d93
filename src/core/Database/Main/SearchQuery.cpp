#include "core/Database/Main/SearchQuery.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>

#include "core/Records/DBObjectID.h"
#include "platform/runtime/StringUtil.h"

namespace {

using Op = SearchCriteria::Op;

// What a property reads of a file.
enum class Source {
    TextColumn,    // a text column
    NumberColumn,  // an integer column, shown only when above 0
    Duration,      // Duration (microseconds), written as H:MM:SS.mmm
    Date,          // DateCreated, written as a W3C date and time
    Metadata,      // the file's metadata values of some kinds
    Role,          // the role text of its authors
    Class,         // the class its type gives it
    ObjectID,      // its object id (the file id within it)
    ReferenceID,   // its file id
    None,          // nothing the library holds for a file
};

struct Property {
    const char* name;
    Source source;
    const char* column;                // TextColumn, NumberColumn
    std::initializer_list<int> kinds;  // Metadata: DataType values
};

// The search capabilities the server advertises, each with what it reads.
// Metadata kinds: 3 genre, 4 artist, 5 album artist, 6 album, 15 composer.
const Property kProperties[] = {
    {"@id", Source::ObjectID, nullptr, {}},
    {"@refID", Source::ReferenceID, nullptr, {}},
    {"dc:title", Source::TextColumn, "Files.Title", {}},
    {"upnp:class", Source::Class, nullptr, {}},
    {"upnp:genre", Source::Metadata, nullptr, {3}},
    {"upnp:artist", Source::Metadata, nullptr, {4, 5}},
    {"upnp:author", Source::Metadata, nullptr, {5, 15}},
    {"upnp:author@role", Source::Role, nullptr, {}},
    {"upnp:album", Source::Metadata, nullptr, {6}},
    {"dc:creator", Source::Metadata, nullptr, {5, 4, 15}},
    {"res@size", Source::NumberColumn, "Files.FileSize", {}},
    {"res@duration", Source::Duration, "Files.Duration", {}},
    {"res@protocolInfo", Source::None, nullptr, {}},
    {"res@protection", Source::None, nullptr, {}},
    {"dc:publisher", Source::None, nullptr, {}},
    {"dc:language", Source::None, nullptr, {}},
    {"upnp:originalTrackNumber", Source::NumberColumn, "Files.TrackOrder", {}},
    {"dc:date", Source::Date, nullptr, {}},
    {"upnp:producer", Source::None, nullptr, {}},
    {"upnp:rating", Source::NumberColumn, "Files.Rating", {}},
    {"upnp:actor", Source::None, nullptr, {}},
    {"upnp:director", Source::Metadata, nullptr, {5, 4, 15}},  // items show their creator as director
    {"upnp:toc", Source::None, nullptr, {}},
    {"dc:description", Source::TextColumn, "Files.Description", {}},
    {"microsoft:userRatingInStars", Source::None, nullptr, {}},
    {"microsoft:userEffectiveRatingInStars", Source::None, nullptr, {}},
    {"microsoft:userRating", Source::None, nullptr, {}},
    {"microsoft:userEffectiveRating", Source::None, nullptr, {}},
    {"microsoft:serviceProvider", Source::None, nullptr, {}},
    {"microsoft:artistAlbumArtist", Source::Metadata, nullptr, {5}},
    {"microsoft:artistPerformer", Source::Metadata, nullptr, {4}},
    {"microsoft:artistConductor", Source::None, nullptr, {}},
    {"microsoft:authorComposer", Source::Metadata, nullptr, {15}},
    {"microsoft:authorOriginalLyricist", Source::None, nullptr, {}},
    {"microsoft:authorWriter", Source::None, nullptr, {}},
    {"upnp:userAnnotation", Source::None, nullptr, {}},
    {"upnp:channelName", Source::None, nullptr, {}},
    {"upnp:longDescription", Source::TextColumn, "Files.Description", {}},
    {"upnp:programTitle", Source::None, nullptr, {}},
};

const Property* FindProperty(const std::string& name) {
    for (const Property& property : kProperties)
        if (tsm::str::EqualsNoCase(name, property.name)) return &property;
    return nullptr;
}

// The class each kind of file is given (the renderer definitions' defaults), and
// the SQL that picks those files.
struct ClassOfFiles {
    const char* files;
    const char* upnpClass;
};
// The unary "+" keeps SQLite from walking the type index for a class: with
// another condition the files it finds are fewer, and read by their ids.
const ClassOfFiles kClasses[] = {
    {"+Files.Type=10", "object.item.audioItem.musicTrack"},
    {"+Files.Type=11", "object.item.videoItem"},
    {"+Files.Type=12", "object.item.imageItem.photo"},
    {"+Files.Type=60", "object.item.videoItem"},
    {"(+Files.Type=50 AND Files.Subtype=18)", "object.item.audioItem.musicTrack"},
    {"(+Files.Type=50 AND Files.Subtype IS NOT 18)", "object.item"},
};

// The classes the fixed class statements serve, as they are looked for in criteria.
const char* const kServedClasses[] = {"object.item.audioItem", "object.item.videoItem", "object.item.imageItem",
                                      "object.container.playlistContainer"};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An operator applied to a text the library knows without reading a file, ignoring case.
bool Compare(const std::string& have, Op op, const std::string& wanted) {
    const std::string a = Lower(have);
    const std::string b = Lower(wanted);
    switch (op) {
        case Op::Equal:
            return a == b;
        case Op::NotEqual:
            return a != b;
        case Op::Less:
            return a < b;
        case Op::LessEqual:
            return a <= b;
        case Op::Greater:
            return a > b;
        case Op::GreaterEqual:
            return a >= b;
        case Op::Contains:
            return a.find(b) != std::string::npos;
        case Op::DoesNotContain:
            return a.find(b) == std::string::npos;
        case Op::StartsWith:
            return a.rfind(b, 0) == 0;
        case Op::DerivedFrom:
            return a == b || a.rfind(b + ".", 0) == 0;
        case Op::Exists:
            return true;
    }
    return false;
}

std::string Trimmed(std::string text) { return tsm::str::Trim(text); }

bool IsNegative(Op op) { return op == Op::NotEqual || op == Op::DoesNotContain; }

Op Positive(Op op) {
    if (op == Op::NotEqual) return Op::Equal;
    if (op == Op::DoesNotContain) return Op::Contains;
    return op;
}

bool ParseInteger(const std::string& text, long long& value) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty() || trimmed.size() > 19) return false;
    size_t i = trimmed[0] == '-' || trimmed[0] == '+' ? 1 : 0;
    if (i == trimmed.size()) return false;
    long long number = 0;
    for (; i < trimmed.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(trimmed[i]))) return false;
        // Nineteen digits may pass the largest number: refused, not wrapped.
        if (number > (std::numeric_limits<long long>::max() - (trimmed[i] - '0')) / 10) return false;
        number = number * 10 + (trimmed[i] - '0');
    }
    value = trimmed[0] == '-' ? -number : number;
    return true;
}

// "H:MM:SS", "H:MM:SS.F" or plain seconds, in microseconds.
bool ParseDuration(const std::string& text, long long& micros) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty() || trimmed.size() > 24) return false;
    long long fields[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    long long current = 0;
    bool digits = false;
    for (; i < trimmed.size() && trimmed[i] != '.'; ++i) {
        const char c = trimmed[i];
        if (c == ':') {
            if (!digits || count >= 2) return false;
            fields[count++] = current;
            current = 0;
            digits = false;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            if (current > 100000000000LL) return false;
            current = current * 10 + (c - '0');
            digits = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    fields[count++] = current;
    long long fraction = 0;
    if (i < trimmed.size()) {
        long long scale = 100000;
        for (++i; i < trimmed.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(trimmed[i]))) return false;
            fraction += (trimmed[i] - '0') * scale;
            scale /= 10;
        }
    }
    // Each field may hold twelve digits ("0:555555555033:0"): a length whose microseconds
    // pass the largest number is refused, not wrapped (about 292,000 years fit).
    constexpr long long kMaxSeconds = (std::numeric_limits<long long>::max() - 999999) / 1000000;
    long long seconds = 0;
    for (int f = 0; f < count; ++f) {
        seconds = seconds * (f == 0 ? 1 : 60) + fields[f];
        if (seconds > kMaxSeconds) return false;
    }
    micros = seconds * 1000000 + fraction;
    return true;
}

// A LIKE pattern in which the value's own "%", "_" and "\" stand for themselves.
std::string LikeEscaped(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

void Collect(const SearchCriteria& node, std::vector<const SearchCriteria*>& conditions) {
    if (node.kind == SearchCriteria::Kind::Condition) conditions.push_back(&node);
    for (const auto& operand : node.operands) Collect(*operand, conditions);
}

// The file-row expression of the W3C date an item shows ("" when it shows none).
const char* const kDateText =
    "(CASE WHEN CAST(strftime('%Y', Files.DateCreated + 2415018.5) AS INTEGER) BETWEEN 1901 AND 2262 THEN "
    "strftime('%Y-%m-%dT%H:%M:%S', Files.DateCreated + 2415018.5) ELSE '' END)";

// The library's title order, which the index Files5v1s holds: walked in that index,
// the first page of a broad search needs no sort of the whole library.
const char* const kTitleOrder =
    "lower(Files.SortTitle) COLLATE DBNaturalSort ASC, Files.Parental, Files.SortTitle, Files.ID";
// The same order where the files found are few: sorted, instead of walking the
// whole index to find them (the expression is no index's).
const char* const kSortedTitleOrder =
    "(lower(Files.SortTitle)||'') COLLATE DBNaturalSort ASC, Files.Parental, Files.SortTitle, Files.ID";

// Whether the criteria only choose kinds of files: many files each, found fastest
// in title order.
bool OnlyClasses(const SearchCriteria& node) {
    if (node.kind == SearchCriteria::Kind::All) return true;
    if (node.kind == SearchCriteria::Kind::Condition) return tsm::str::EqualsNoCase(node.property, "upnp:class");
    for (const auto& operand : node.operands)
        if (!OnlyClasses(*operand)) return false;
    return true;
}

// Whether the criteria test only what a file's own row holds (no metadata, no roles).
bool OnlyOwnRow(const SearchCriteria& node) {
    if (node.kind == SearchCriteria::Kind::Condition) {
        const Property* property = FindProperty(node.property);
        return property && property->source != Source::Metadata && property->source != Source::Role;
    }
    for (const auto& operand : node.operands)
        if (!OnlyOwnRow(*operand)) return false;
    return true;
}

struct SortProperty {
    const char* name;
    const char* expression;
};
const SortProperty kSortProperties[] = {
    {"dc:title", "lower(Files.SortTitle) COLLATE DBNaturalSort"},
    {"res@size", "Files.FileSize"},
    {"res@duration", "Files.Duration"},
    {"res@bitrate", "Files.Bitrate"},
    {"upnp:originalTrackNumber", "Files.TrackOrder"},
    {"dc:date", "Files.DateCreated"},
    {"microsoft:year", "Files.Year"},
    {"upnp:rating", "Files.Rating"},
    {"dc:description", "lower(Files.Description)"},
    {"upnp:longDescription", "lower(Files.Description)"},
    {"upnp:genre",
     "(SELECT lower(min(Metadata.Data)) FROM MetadataToFiles JOIN Metadata ON "
     "Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID=Files.ID AND Metadata.DataType=3)"},
    {"upnp:album",
     "(SELECT lower(min(Metadata.Data)) FROM MetadataToFiles JOIN Metadata ON "
     "Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID=Files.ID AND Metadata.DataType=6)"},
    {"dc:creator",
     "(SELECT lower(min(Metadata.Data)) FROM MetadataToFiles JOIN Metadata ON "
     "Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID=Files.ID AND Metadata.DataType IN "
     "(4,5,15))"},
    {"microsoft:artistAlbumArtist",
     "(SELECT lower(min(Metadata.Data)) FROM MetadataToFiles JOIN Metadata ON "
     "Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID=Files.ID AND "
     "Metadata.DataType=5)"},
    {"microsoft:artistPerformer",
     "(SELECT lower(min(Metadata.Data)) FROM MetadataToFiles JOIN Metadata ON "
     "Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID=Files.ID AND "
     "Metadata.DataType=4)"},
    {"microsoft:authorComposer",
     "(SELECT lower(min(Metadata.Data)) FROM MetadataToFiles JOIN Metadata ON "
     "Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID=Files.ID AND "
     "Metadata.DataType=15)"},
};

// The ORDER BY terms of the sort criteria that name a property files can be ordered by.
std::vector<std::string> SortTerms(const std::string& sortCriteria) {
    std::vector<std::string> terms;
    for (std::string entry : tsm::str::Split(sortCriteria, ',')) {
        tsm::str::Trim(entry);
        if (entry.empty()) continue;
        bool descending = false;
        if (entry[0] == '+' || entry[0] == '-') {
            descending = entry[0] == '-';
            entry = Trimmed(entry.substr(1));
        }
        for (const SortProperty& property : kSortProperties) {
            if (tsm::str::EqualsNoCase(entry, property.name)) {
                terms.push_back(std::string(property.expression) + (descending ? " DESC" : " ASC"));
                break;
            }
        }
    }
    return terms;
}

}  // namespace

bool SearchQuery::Check(const SearchCriteria& criteria, std::string& error) {
    std::vector<const SearchCriteria*> conditions;
    Collect(criteria, conditions);
    for (const SearchCriteria* condition : conditions) {
        const Property* property = FindProperty(condition->property);
        if (!property) {
            error = "property not searchable: " + condition->property.substr(0, 64);
            return false;
        }
        if (condition->op == Op::Exists) continue;
        const bool ordered = condition->op != Op::Contains && condition->op != Op::DoesNotContain &&
                             condition->op != Op::StartsWith && condition->op != Op::DerivedFrom;
        long long number = 0;
        if (ordered && property->source == Source::NumberColumn && !ParseInteger(condition->value, number)) {
            error = "not a number for " + std::string(property->name);
            return false;
        }
        if (ordered && property->source == Source::Duration && !ParseDuration(condition->value, number)) {
            error = "not a duration for " + std::string(property->name);
            return false;
        }
    }
    return true;
}

bool SearchQuery::IsClassOnly(const SearchCriteria& criteria) {
    const auto servedClass = [](const SearchCriteria& node) {
        if (node.kind != SearchCriteria::Kind::Condition || node.op != Op::DerivedFrom ||
            !tsm::str::EqualsNoCase(node.property, "upnp:class"))
            return false;
        for (const char* served : kServedClasses)
            if (tsm::str::FindNoCase(node.value, served) != std::string::npos) return true;
        return false;
    };
    const auto noReference = [](const SearchCriteria& node) {
        return node.kind == SearchCriteria::Kind::Condition && node.op == Op::Exists && !node.exists &&
               tsm::str::EqualsNoCase(node.property, "@refID");
    };
    if (servedClass(criteria)) return true;
    if (criteria.kind != SearchCriteria::Kind::And) return false;
    int classes = 0;
    for (const auto& operand : criteria.operands) {
        if (servedClass(*operand))
            ++classes;
        else if (!noReference(*operand))
            return false;
    }
    return classes == 1;
}

bool SearchQuery::IsDefaultOrder(const std::string& sortCriteria) {
    const std::vector<std::string> terms = SortTerms(sortCriteria);
    return terms.empty() || (terms.size() == 1 && terms[0] == std::string(kSortProperties[0].expression) + " ASC");
}

SearchQuery SearchQuery::Build(const SearchCriteria& criteria, long long scopeFolder, int level,
                               const std::string& sortCriteria) {
    SearchQuery query;
    std::string order;
    for (const std::string& term : SortTerms(sortCriteria)) order += term + ", ";
    if (scopeFolder <= 0 && order.empty() && !OnlyClasses(criteria) && OnlyOwnRow(criteria)) {
        // The whole condition goes into one subquery over Files, in which SQLite walks
        // the title index where the condition reads only what that index holds. The
        // browse cache keeps the ids and, the condition reading the file's own row,
        // brings them up to date with the files a commit changed (ListingPatch.h).
        query.m_OneSubquery = true;
        std::string where = query.Condition(criteria);
        if (level != 0) where = "(" + where + ") AND Files.Parental<=" + query.Bind(level);
        query.sql = "SELECT Files.ID FROM Files WHERE Files.ID IN (SELECT Files.ID FROM Files WHERE " + where +
                    ") ORDER BY " + kSortedTitleOrder;
        return query;
    }
    std::string where = query.Condition(criteria);
    if (scopeFolder > 0) {
        // The files of the folder and of every folder below it that the level shows,
        // as Browse reaches them.
        query.sql = "WITH RECURSIVE Below(ID) AS (SELECT " + query.Bind(scopeFolder) +
                    " UNION SELECT Folders.ID FROM Folders JOIN Below ON Folders.ParentID=Below.ID" +
                    (level != 0 ? " WHERE Folders.Parental<=" + query.Bind(level) : std::string()) + ") ";
        where = "(" + where + ") AND Files.ID IN (SELECT FileID FROM FilesToFolders WHERE FolderID IN Below)";
    }
    if (level != 0) where = "(" + where + ") AND Files.Parental<=" + query.Bind(level);
    const std::string select = query.sql + "SELECT Files.ID FROM Files WHERE " + where + " ORDER BY " + order;
    if (scopeFolder <= 0 && order.empty() && OnlyClasses(criteria)) {
        query.countSql = "SELECT COUNT(*) FROM Files WHERE " + where;
        const size_t limit = query.values.size() + 1;
        query.sql = select + kTitleOrder + " LIMIT ?" + std::to_string(limit) + " OFFSET ?" + std::to_string(limit + 1);
    } else {
        query.sql = select + kSortedTitleOrder;
    }
    return query;
}

std::string SearchQuery::Bind(const std::string& text) {
    Bound value;
    value.isText = true;
    value.text = text;
    values.push_back(std::move(value));
    return "?" + std::to_string(values.size());
}

std::string SearchQuery::Bind(long long number) {
    Bound value;
    value.number = number;
    values.push_back(std::move(value));
    return "?" + std::to_string(values.size());
}

std::string SearchQuery::Condition(const SearchCriteria& criteria) {
    switch (criteria.kind) {
        case SearchCriteria::Kind::All:
            return "1";
        case SearchCriteria::Kind::Condition:
            return Leaf(criteria);
        case SearchCriteria::Kind::And:
        case SearchCriteria::Kind::Or: {
            const char* join = criteria.kind == SearchCriteria::Kind::And ? " AND " : " OR ";
            std::string text = "(";
            for (size_t i = 0; i < criteria.operands.size(); ++i) {
                if (i > 0) text += join;
                text += Condition(*criteria.operands[i]);
            }
            return text + ")";
        }
    }
    return "0";
}

std::string SearchQuery::Leaf(const SearchCriteria& condition) {
    const Property* property = FindProperty(condition.property);
    if (!property) return "0";
    const Op op = condition.op;
    const std::string& value = condition.value;

    // Negations select the files the positive form does not.
    if (IsNegative(op) && property->source != Source::Class && property->source != Source::Role) {
        SearchCriteria positive;
        positive.kind = SearchCriteria::Kind::Condition;
        positive.property = condition.property;
        positive.op = Positive(op);
        positive.value = value;
        return "NOT (" + Leaf(positive) + ")";
    }

    // A text compared by SQL: ignoring case, "%" and "_" literal.
    const auto textTest = [&](const std::string& expression) -> std::string {
        switch (op) {
            case Op::Equal:
                return expression + "=" + Bind(value) + " COLLATE NOCASE";
            case Op::Less:
                return expression + "<" + Bind(value) + " COLLATE NOCASE";
            case Op::LessEqual:
                return expression + "<=" + Bind(value) + " COLLATE NOCASE";
            case Op::Greater:
                return expression + ">" + Bind(value) + " COLLATE NOCASE";
            case Op::GreaterEqual:
                return expression + ">=" + Bind(value) + " COLLATE NOCASE";
            case Op::Contains:
                return expression + " LIKE " + Bind("%" + LikeEscaped(value) + "%") + " ESCAPE '\\'";
            case Op::StartsWith:
                return expression + " LIKE " + Bind(LikeEscaped(value) + "%") + " ESCAPE '\\'";
            case Op::Exists:
                return condition.exists ? expression + "<>''" : expression + "=''";
            default:
                return "0";  // derivedfrom names classes only
        }
    };
    const auto numberTest = [&](const std::string& expression, long long number) -> std::string {
        switch (op) {
            case Op::Equal:
                return expression + "=" + Bind(number);
            case Op::Less:
                return expression + "<" + Bind(number);
            case Op::LessEqual:
                return expression + "<=" + Bind(number);
            case Op::Greater:
                return expression + ">" + Bind(number);
            case Op::GreaterEqual:
                return expression + ">=" + Bind(number);
            case Op::Exists:
                return condition.exists ? expression + ">0" : "NOT (" + expression + ">0)";
            default:
                return "0";  // no text operator applies to a number
        }
    };

    switch (property->source) {
        case Source::None:
            return op == Op::Exists && !condition.exists ? "1" : "0";
        case Source::TextColumn: {
            const std::string test = textTest(std::string("coalesce(") + property->column + ",'')");
            // Titles are compared in the title index (Files4), which holds them
            // with the ids: the files are then read by id, not all of them.
            if (std::string(property->column) == "Files.Title" && !m_OneSubquery)
                return "Files.ID IN (SELECT Files.ID FROM Files WHERE " + test + ")";
            return test;
        }
        case Source::NumberColumn: {
            long long number = 0;
            if (op != Op::Exists && !ParseInteger(value, number)) return "0";
            return numberTest(std::string("coalesce(") + property->column + ",0)", number);
        }
        case Source::Duration: {
            long long micros = 0;
            if (op != Op::Exists && !ParseDuration(value, micros)) return "0";
            return numberTest("coalesce(Files.Duration,0)", micros);
        }
        case Source::Date: {
            std::string day = Trimmed(value);
            if (!day.empty() && (day.back() == 'Z' || day.back() == 'z')) day.pop_back();
            // The date's first characters, as many as the value has, equal to it.
            const auto prefix = [&]() {
                return "substr(" + std::string(kDateText) + ",1," + Bind(static_cast<long long>(day.size())) +
                       ")=" + Bind(day);
            };
            switch (op) {
                // A date matches every time of its day, and so on for a month or a year.
                case Op::Equal:
                    return "(" + std::string(kDateText) + "<>'' AND " + prefix() + ")";
                case Op::Less:
                    return "(" + std::string(kDateText) + "<>'' AND " + kDateText + "<" + Bind(day) + ")";
                case Op::LessEqual:
                    return "(" + std::string(kDateText) + "<>'' AND (" + kDateText + "<" + Bind(day) + " OR " +
                           prefix() + "))";
                case Op::Greater:
                    return "(" + std::string(kDateText) + ">" + Bind(day) + " AND NOT " + prefix() + ")";
                case Op::GreaterEqual:
                    return std::string(kDateText) + ">=" + Bind(day);
                default:
                    return textTest(kDateText);
            }
        }
        case Source::Metadata: {
            std::string kinds;
            for (int kind : property->kinds) kinds += (kinds.empty() ? "" : ",") + std::to_string(kind);
            const std::string files =
                "Files.ID IN (SELECT MetadataToFiles.FileID FROM Metadata JOIN MetadataToFiles ON "
                "MetadataToFiles.DataID=Metadata.ID WHERE Metadata.DataType IN (" +
                kinds + ") AND " + (op == Op::Exists ? std::string("Metadata.Data<>''") : textTest("Metadata.Data")) +
                ")";
            return op == Op::Exists && !condition.exists ? "NOT (" + files + ")" : files;
        }
        case Source::Role: {
            // Album artists are authors in the role "albumartist", composers in the role "author".
            std::string kinds;
            if (op == Op::Exists) {
                kinds = "5,15";
            } else {
                if (Compare("albumartist", op, value)) kinds += "5";
                if (Compare("author", op, value)) kinds += std::string(kinds.empty() ? "" : ",") + "15";
            }
            if (kinds.empty()) return op == Op::Exists ? "1" : "0";
            const std::string files =
                "Files.ID IN (SELECT MetadataToFiles.FileID FROM Metadata JOIN MetadataToFiles ON "
                "MetadataToFiles.DataID=Metadata.ID WHERE Metadata.DataType IN (" +
                kinds + ") AND Metadata.Data<>'')";
            return op == Op::Exists && !condition.exists ? "NOT (" + files + ")" : files;
        }
        case Source::Class: {
            if (op == Op::Exists) return condition.exists ? "1" : "0";
            // Decided here for each kind of file: the class is fixed by the type.
            std::vector<std::string> chosen;
            for (const ClassOfFiles& entry : kClasses)
                if (Compare(entry.upnpClass, op, value)) chosen.push_back(entry.files);
            if (chosen.empty()) return "0";
            if (chosen.size() == std::size(kClasses)) return "1";
            std::string text = "(";
            for (size_t i = 0; i < chosen.size(); ++i) text += (i > 0 ? " OR " : "") + chosen[i];
            return text + ")";
        }
        case Source::ObjectID:
        case Source::ReferenceID: {
            if (op == Op::Exists) return condition.exists ? "1" : "0";
            if (op != Op::Equal) return "0";
            long long id = 0;
            if (property->source == Source::ObjectID) {
                // Only the id of an item names a file; a container's names a folder.
                const CDBObjectID parsed(value);
                const int type = parsed.GetType();
                const bool item = type == 10 || type == 11 || type == 12 || type == 50 || type == 60;
                id = parsed.IsValid() && item ? parsed.GetItemID() : 0;
            } else if (!ParseInteger(value, id)) {
                return "0";
            }
            return id > 0 ? "Files.ID=" + Bind(id) : "0";
        }
    }
    return "0";
}
