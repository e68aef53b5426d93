#include "core/Records/DBCriteria.h"

CDBCriteria::~CDBCriteria() {
    Child.reset();
    // A chain can be long (one node per excluded letter, or whatever an editor
    // builds); free it in a loop so its length never reaches the stack.
    std::unique_ptr<CDBCriteria> next = std::move(Next);
    while (next) {
        std::unique_ptr<CDBCriteria> after = std::move(next->Next);
        next = std::move(after);
    }
}
