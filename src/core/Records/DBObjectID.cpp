/*
 * Takes object ids apart and builds the ids of what lies below them. Parse cuts the extension and
 * the suffixes, then reads the pairs from the end, because the last pair names the object and
 * whatever precedes it names the parent: "0I5I32I77I11" gives type 11, item 77 and parent
 * "0I5I32", which ParseParent splits into type 32 and id 5. The builders append a pair to the
 * parent text and may change the parent fields, so the order of calls on one object matters.
 */
#include "core/Records/DBObjectID.h"

#include <climits>
#include <vector>

#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "platform/runtime/StringUtil.h"

namespace {

// The parts between the letters I and i, from the last to the first, empty parts left out.
std::vector<std::string> PartsFromLast(const std::string& text) {
    std::vector<std::string> parts;
    size_t end = text.size();
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] != 'I' && text[i] != 'i') continue;
        // `end` is where the part to the right of this letter stops; two letters in a row leave
        // nothing between them and add no part.
        if (end > i + 1) parts.push_back(text.substr(i + 1, end - i - 1));
        end = i;
    }
    if (end > 0) parts.push_back(text.substr(0, end));
    return parts;
}

int ToInt(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

struct SubtitleExtension {
    const char* extension;
    int kind;
};
// A MicroDVD file's URL ends in ".sub" as renderers expect, after ".mdvd" that
// tells it from a SUB file.
const SubtitleExtension kSubtitleExtensions[] = {{"srt", 9},  {"smi", 10},      {"sub", 11},
                                                 {"ass", 21}, {"mdvd.sub", 22}, {"idx", 23}};

}  // namespace

CDBObjectID::CDBObjectID(const std::string& text) { Parse(text); }

long long CDBObjectID::ParseNumber(const std::string& part) {
    size_t i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
    unsigned long long value = 0;
    const unsigned long long limit = negative ? 1ULL + LLONG_MAX : static_cast<unsigned long long>(LLONG_MAX);
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(part[i] - '0');
        // Tested before multiplying, so `value` cannot wrap: at 922337203685477580 a positive
        // number still takes the digit 7, but 8 stops it at the limit.
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    if (!negative) return static_cast<long long>(value);
    // The magnitude of LLONG_MIN does not fit a signed 64-bit value, so it cannot be cast and
    // negated like the others.
    return value == 1ULL + LLONG_MAX ? LLONG_MIN : -static_cast<long long>(value);
}

long long CDBObjectID::CutSuffix(std::string& text, char marker, bool& found) {
    const size_t at = text.find(marker);
    found = at != std::string::npos && at > 0;
    if (!found) return 0;
    const long long value = ParseNumber(text.substr(at + 1));
    text.erase(at);
    return value;
}

void CDBObjectID::Parse(std::string text) {
    if (text.size() > kMaxLength) return;
    // The first dot counts, so "mdvd.sub" is compared whole and gives 22, not 11. An unknown
    // extension is cut all the same and leaves the kind 0.
    const size_t dot = text.find('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string extension = text.substr(dot + 1);
        for (const SubtitleExtension& known : kSubtitleExtensions) {
            if (tsm::str::EqualsNoCase(extension, known.extension)) m_SubtitleKind = known.kind;
        }
        text.erase(dot);
    }
    bool found = false;
    // D goes before S because a cut drops everything after its marker: from "S2D9", cutting S
    // first would lose the device.
    const long long device = CutSuffix(text, 'D', found);
    if (found) m_DeviceID = device;
    const long long system = CutSuffix(text, 'S', found);
    if (found) m_System = ToInt(system);
    m_IDText = text;

    if (text == "0") {
        m_ParentObjectID = "-1";
        m_Type = 30;
        m_Valid = true;
        return;
    }
    // The shortest id with a pair, such as "0I1I1", has five characters.
    if (text.size() < 5) return;

    for (const std::string& part : PartsFromLast(text)) {
        // A part that reads as 0 leaves the type open, so the next part to the left is tried; the
        // item id likewise waits for a positive number.
        if (m_Type == 0) {
            m_Type = ToInt(ParseNumber(part));
        } else if (m_ItemID <= 0) {
            m_ItemID = ParseNumber(part);
        } else {
            // Parts arrive last first, so each goes in front: "32", "5I32", "0I5I32".
            m_ParentObjectID = m_ParentObjectID.empty() ? part : part + "I" + m_ParentObjectID;
        }
    }
    ParseParent();
    m_Valid = m_Type != 0;
}

void CDBObjectID::ParseParent() {
    if (m_ParentObjectID.find_first_of("Ii") == std::string::npos) {
        m_ParentID = ParseNumber(m_ParentObjectID);
        return;
    }
    m_ParentID = -1;
    for (const std::string& part : PartsFromLast(m_ParentObjectID)) {
        if (m_ParentType == 0) {
            m_ParentType = ToInt(ParseNumber(part));
        } else if (m_ParentID < 1) {
            m_ParentID = ParseNumber(part);
        } else {
            break;
        }
    }
}

namespace {

std::string Pair(long long id, int type) { return "I" + std::to_string(id) + "I" + std::to_string(type); }

}  // namespace

std::string CDBObjectID::BuildRootChildID(long long folderID, int type) {
    if (folderID <= 1) return "0";
    m_ParentObjectID = "0";
    m_ParentID = 0;
    return "0" + Pair(folderID, type);
}

std::string CDBObjectID::BuildContainerID(const CDBItemFolder& folder, int type, bool asChild) {
    if (folder.ID <= 1) return "0";
    // A folder directly under the root gets a short id, whatever path this id was listed through.
    if (folder.ParentID < 2) return BuildRootChildID(folder.ID, type);
    if (asChild) m_ParentObjectID = m_IDText;
    return m_ParentObjectID + Pair(folder.ID, type);
}

std::string CDBObjectID::BuildItemID(const CDBItemFile& file, int type, int system) {
    if (file.ID <= 0) return "0";
    // A one-character parent such as "0" means this id sits right below the root; "0I5I32" itself
    // then becomes the parent, and file 77 of type 11 gets "0I5I32I77I11".
    if (m_ParentObjectID.size() == 1) {
        m_ParentObjectID = std::to_string(m_ParentID) + Pair(m_ItemID, m_Type);
        m_ParentID = m_ItemID;
        m_ParentType = m_Type;
    } else if (!(file.ID == m_ItemID && type == m_Type)) {
        m_ParentObjectID = m_IDText;
    }
    std::string id = m_ParentObjectID + Pair(file.ID, type);
    if (system != 0) id += "S" + std::to_string(system);
    if (m_DeviceID > 0) id += "D" + std::to_string(m_DeviceID);
    return id;
}
