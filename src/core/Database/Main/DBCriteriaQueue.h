#pragma once
// The criteria thread as the library database sees it: a queue of items whose
// dynamic folders are to be worked out again. The thread lives with the library
// scanning, above the databases, and implements this.

class CDBCriteriaQueue {
public:
    virtual ~CDBCriteriaQueue() = default;

    // Queues an item (type 0 for a file).
    virtual void AddItem(long long itemID, int itemType) = 0;
};
