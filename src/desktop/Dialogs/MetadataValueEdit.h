#pragma once
// Renames one metadata value of the library and, when asked, folds a second value
// of its kind into it, in one transaction on the caller's connection: either every
// statement takes effect or none does. What the caller must do after a commit
// (the tree's generated folders, the criteria queue) is handed back, not done here.
#include <string>
#include <vector>

class CDB;

class CMetadataValueEdit {
public:
    struct Outcome {
        enum Result { kCommitted, kNameTaken, kFailed };
        Result result = kFailed;
        std::string oldText;                   // the renamed value's text before
        std::string combinedText;              // the folded value's text
        std::vector<long long> combinedFiles;  // the files the folded value was linked to
    };

    // combineID 0 renames only. Nothing of a rolled-back run is handed back.
    static Outcome Run(CDB& db, long long id, const std::string& newText, long long combineID);
};
