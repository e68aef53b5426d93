// The evaluation of one criteria tree against one file: AND and OR over siblings
// and groups, and the value entries that Folders nodes make.
#include <ctime>

#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Records/DBItemFile.h"

namespace {

constexpr int kAnd = 1, kOr = 2;

void Combine(bool& result, int relation, bool value) {
    if (relation == kAnd && !value) result = false;
    if (relation == kOr && value) result = true;
}

// The full month name of the process locale; "" outside 1 to 12.
std::string MonthName(int month) {
    if (month < 1 || month > 12) return "";
    std::tm date{};
    date.tm_mon = month - 1;
    date.tm_mday = 1;
    date.tm_year = 100;
    char name[128];
    const size_t length = std::strftime(name, sizeof(name), "%B", &date);
    return std::string(name, length);
}

// One value sub-folder of the node's field for the file, name still to be checked.
std::unique_ptr<CDBValueFolder> Entry(const CDBCriteria* node, const CDBItemFile* file, std::string name) {
    auto entry = std::make_unique<CDBValueFolder>();
    entry->ParentID = node->FolderID;
    entry->Name = std::move(name);
    entry->FileID = file->ID;
    switch (node->Type) {
        case 6:
            entry->ThumbnailID = file->ThumbnailID > 0 ? file->ThumbnailID : 0;
            break;
        case 7:
            entry->Order = file->Rating;
            entry->Parental = file->Parental;
            break;
        case 8:
            entry->Order = file->Parental;
            entry->Parental = file->Parental;
            break;
        case 10:
            entry->Order = file->Month;
            break;
        default:
            break;
    }
    return entry;
}

// The names of the values the file has in the node's field, in list order.
std::vector<std::string> ValueNames(const CDBCriteria* node, const CDBItemFile* file) {
    switch (node->Type) {
        case 2:
            return {file->Extension};
        case 6:
            return {file->Album};
        case 7:
            return {std::to_string(file->Rating)};
        case 8:
            return {CDBFuncs::GetParentalRatingName(file->Parental)};
        case 9:
            return {std::to_string(file->Year)};
        case 10:
            return {MonthName(file->Month)};
        default: {
            std::vector<std::string> names;
            if (const CDBMetadataList* list = CDBFuncs::GetFileMetadata(file, node->Type))
                for (const auto& value : *list)
                    if (value) names.push_back(value->Data);
            return names;
        }
    }
}

// Hangs a new entry into the slot: an empty slot takes it; otherwise it becomes
// the first child of the slot's entry, or follows that entry.
CDBValueFolder* Link(std::unique_ptr<CDBValueFolder>& slot, std::unique_ptr<CDBValueFolder> entry, bool asChild) {
    CDBValueFolder* placed = entry.get();
    if (!slot) {
        slot = std::move(entry);
    } else if (asChild) {
        entry->Next = std::move(slot->FirstChild);
        slot->FirstChild = std::move(entry);
    } else {
        entry->Next = std::move(slot->Next);
        slot->Next = std::move(entry);
    }
    return placed;
}

// A slot that stands for an entry held elsewhere: it lends the entry and gives it
// back untouched, so new entries hang below or after it.
struct CBorrowedSlot {
    explicit CBorrowedSlot(CDBValueFolder* entry) : slot(entry) {}
    ~CBorrowedSlot() { (void)slot.release(); }
    std::unique_ptr<CDBValueFolder> slot;
};

}  // namespace

bool CThreadProcessCriteria::CheckChildCriteria(const CDBCriteria* node, const CDBItemFile* file,
                                                CDBValueFolder* parent) {
    if (!node->Child) return true;
    if (parent) {
        CBorrowedSlot borrowed(parent);
        return CheckCriteria(node->Child.get(), file, borrowed.slot, true);
    }
    // Entries made below a node that made none have nowhere to go.
    std::unique_ptr<CDBValueFolder> discarded;
    return CheckCriteria(node->Child.get(), file, discarded, true);
}

bool CThreadProcessCriteria::CheckCriteria(const CDBCriteria* node, const CDBItemFile* file,
                                           std::unique_ptr<CDBValueFolder>& slot, bool asChild) {
    bool result = false;
    CDBValueFolder* own = nullptr;
    std::string description;
    switch (node->Type) {
        case 0:
            if (node->Child) result = CheckCriteria(node->Child.get(), file, slot, false);
            break;
        case 1:
        case 17:
        case 22:
            result = node->CheckFile(file, description);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 15:
        case 16:
            result = node->CheckFile(file, description);
            if (!result || !node->Folders) break;
            result = false;
            for (std::string& name : ValueNames(node, file)) {
                if (name.empty()) continue;
                result = true;
                if ((node->Type == 8 || node->Type == 10) && slot) slot->LevelKind = node->Type;
                own = Link(slot, Entry(node, file, std::move(name)), asChild);
                if (node->Child) Combine(result, node->RelationChild, CheckChildCriteria(node, file, own));
            }
            break;
        default:
            LIB_LOG(SEVERE, "CThreadProcessCriteria::CheckCriteria", "Unknown criteria: %d", node->Type);
            break;
    }
    if (node->Type != 0 && node->Child && !own)
        Combine(result, node->RelationChild, CheckChildCriteria(node, file, nullptr));

    for (const CDBCriteria* sibling = node->Next.get(); sibling; sibling = sibling->Next.get()) {
        if (own) {
            CBorrowedSlot borrowed(own);
            Combine(result, node->RelationSibling, CheckCriteria(sibling, file, borrowed.slot, false));
        } else {
            std::unique_ptr<CDBValueFolder> discarded;
            Combine(result, node->RelationSibling, CheckCriteria(sibling, file, discarded, false));
        }
    }
    return result;
}
