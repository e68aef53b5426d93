#pragma once
// The ContainerUpdateIDs value renderers read: "object id,update id" pairs joined
// by commas. Changes that come while the last value still waits for its moderated
// event are merged into it, so that every changed container reaches subscribers.

#include <string>

class CContainerUpdatePairs {
public:
    // The pending pairs with the next ones: a container named in both keeps its
    // place and takes the later update id; the others follow in their order.
    static std::string Merge(const std::string& pending, const std::string& next);
};
