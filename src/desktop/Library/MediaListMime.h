#pragma once
// What rows dragged out of the media list carry: their folder and file ids, one
// "folder <id>" or "file <id>" line each, under the list's own format. The tree
// reads the drag's ids from the list itself; the data says which rows left.

#include <QMimeData>
#include <vector>

class CMediaListMime {
public:
    static constexpr const char* kFormat = "application/x-tesmarin-mediaview";
    static QMimeData* Make(const std::vector<long long>& folders, const std::vector<long long>& files);
};
