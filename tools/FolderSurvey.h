#pragma once
// The kinds of media a folder holds, counted by extension over the folder and its
// subfolders, so that a folder added without a kind goes under the placeholder of
// the kind most of its files are. Covers (folder.jpg, cover.jpg, front.jpg, back.jpg,
// AlbumArt*, or a picture named as the music or video file beside it) belong to
// those files and are not counted as photos.

#include <string>
#include <vector>

class FolderSurvey {
public:
    enum Kind { kVideo = 0, kMusic = 1, kPhoto = 2, kKinds = 3 };

    // Directories linked into the folder are not entered; unreadable ones are skipped.
    static FolderSurvey Of(const std::string& folder);

    int Count(Kind kind) const { return m_Counts[kind]; }
    int Total() const { return m_Counts[kVideo] + m_Counts[kMusic] + m_Counts[kPhoto]; }
    // The kind most files are; a tie goes to video, then music. Video when none was found.
    Kind Main() const;
    // Files of more than one kind, or none at all: the folder then takes every kind.
    bool Mixed() const;

private:
    // Counts the folder's own files and adds its subfolders to the list.
    void CountFolder(const std::string& folder, std::vector<std::string>& subfolders);

    int m_Counts[kKinds] = {};
};
