#pragma once
// A generated library for the criteria tests and benchmark: music, video and
// photo files with genres, artists, albums, years, months and parental levels,
// inserted as complete records, and dynamic folders whose criteria trees the test
// builds.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/Database/Main/DB.h"

namespace tsm::test {

struct GeneratedFile {
    std::string path;
    int type = 10;
    std::vector<std::string> genres;
    std::vector<std::string> artists;
    std::string album;
    int year = 0;
    int month = 0;
    int parental = 0;
    int rating = 0;
};

inline long long InsertGenerated(CDB* db, const GeneratedFile& spec, long long folderID = 0) {
    CDBItemFile file;
    file.Type = spec.type;
    file.Path = spec.path;
    file.Title = file.SortTitle = spec.path.substr(spec.path.rfind('/') + 1);
    file.FileName = file.Title;
    file.Extension = spec.path.substr(spec.path.rfind('.'));
    file.Container = "stub";
    file.Album = spec.album;
    file.Year = spec.year;
    file.Month = spec.month;
    file.Parental = spec.parental;
    file.Rating = spec.rating;
    const std::pair<const std::vector<std::string>*, CDBMetadataList*> lists[] = {{&spec.genres, &file.Genres},
                                                                                  {&spec.artists, &file.Artists}};
    for (const auto& [values, list] : lists)
        for (const std::string& value : *values) {
            auto entry = std::make_unique<CDBMetadata>();
            entry->Data = value;
            list->push_back(std::move(entry));
        }
    return db->AddFile(&file, folderID);
}

// One criteria node; children and siblings are hung on by the caller.
inline std::unique_ptr<CDBCriteria> CriteriaNode(int type, int operand, long long value, int relationSibling = 1,
                                                 bool folders = false, int relationChild = 0) {
    auto node = std::make_unique<CDBCriteria>();
    node->Type = type;
    node->Operand = operand;
    node->NumericValue = value;
    node->RelationSibling = relationSibling;
    node->RelationChild = relationChild;
    node->Folders = folders;
    return node;
}

// A dynamic folder (not a playlist) under the root with the given top-level nodes.
inline long long AddCriteriaFolder(CDB* db, const std::string& title, CDBCriteriaList nodes, int sortAttribute = 19,
                                   bool ascending = true) {
    const long long id = db->InsertFolder(31, 1, 0, sortAttribute, ascending, title, "", 7, 0, 0, "");
    db->AddFolderCriteria(nodes, id);
    return id;
}

}  // namespace tsm::test
