// Arbitrary text as a control point's search criteria: the parser must refuse or
// accept it within its caps, and what it accepts must become a query without
// reading outside the tree.
#include <cstdint>
#include <string>

#include "core/Database/Main/SearchCriteriaParser.h"
#include "core/Database/Main/SearchQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::unique_ptr<SearchCriteria> criteria = SearchCriteriaParser::Parse(text, error);
    if (criteria && SearchQuery::Check(*criteria, error)) {
        SearchQuery::IsClassOnly(*criteria);
        SearchQuery::Build(*criteria, 7, 3, text);
    }
    return 0;
}
