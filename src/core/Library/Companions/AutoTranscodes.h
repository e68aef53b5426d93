#pragma once
// The renditions that devices with automatic transcoding want of a file that has
// just entered the library: for each such device that cannot play the file as it
// is, a transcode is queued (or left alone when its output exists or is on its
// way already).

class CDevices;
class CThreadTranscoders;

class CAutoTranscodes {
public:
    // The Transcoding rows carry the origin of the program that found the file
    // (`serverFlag`): that program's queue thread favours, cancels and cleans up
    // after them as its own, and the user's "cancel the server's transcodes"
    // reaches those the server started.
    static void Start(bool serverFlag, long long itemID, CThreadTranscoders* transcoders, CDevices* devices);
};
