#pragma once
// The object id by which the media server names every container, item and
// resource: "0" for the root, then one "I<id>I<type>" pair per level of the path
// the object was listed through, optionally followed by the TV-system suffix
// "S<n>", the device suffix "D<id>" and an extension. Ids come from renderers, so
// parsing accepts any text: what does not parse leaves an invalid id, never an error.

#include <cstddef>
#include <string>

class CDBItemFile;
class CDBItemFolder;

class CDBObjectID {
public:
    // Longer texts are invalid before they are parsed: no container nests that deep.
    static constexpr std::size_t kMaxLength = 4096;

    explicit CDBObjectID(const std::string& text);

    bool IsValid() const { return m_Valid; }

    long long GetItemID() const { return m_ItemID; }
    long long GetParentID() const { return m_ParentID; }
    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetParentType() const { return m_ParentType; }
    long long GetDeviceID() const { return m_DeviceID; }
    int GetSubtitleKind() const { return m_SubtitleKind; }
    int GetSystem() const { return m_System; }

    // The id text without its suffixes.
    const std::string& GetIDText() const { return m_IDText; }
    // "-1" for the root, empty when the text names no parent.
    std::string GetParentObjectID() const { return m_ParentObjectID; }
    void SetParentObjectID(const std::string& parent) { m_ParentObjectID = parent; }

    // Builders of the ids below this one. They move this id's parent fields, so
    // that afterwards this id describes the parent of what was built.
    // A file object or resource: the device suffix of this id stays on it.
    std::string BuildItemID(const CDBItemFile& file, int type, int system);
    // A container; `asChild` lists it below this id, else it keeps its own id back.
    std::string BuildContainerID(const CDBItemFolder& folder, int type, bool asChild);
    std::string BuildRootChildID(long long folderID, int type);

    // The number at the start of a part: an optional sign and decimal digits, 0 when
    // there are none; values past the 64-bit range stop at its ends.
    static long long ParseNumber(const std::string& part);

private:
    void Parse(std::string text);
    // Cuts the text at the first `marker` (when it is not the first character) and
    // returns the number after it; `found` tells whether the marker was there.
    static long long CutSuffix(std::string& text, char marker, bool& found);
    void ParseParent();

    std::string m_IDText;
    std::string m_ParentObjectID;
    long long m_ItemID = 0;
    long long m_ParentID = -1;
    int m_Type = 0;
    int m_ParentType = 0;
    long long m_DeviceID = 0;
    int m_SubtitleKind = 0;
    int m_System = 0;
    bool m_Valid = false;
};
