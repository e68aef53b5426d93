#pragma once
// Gives back the resident pages of the libraries the process loaded after its start.
//
// The server loads FFmpeg's tree of some two hundred libraries when an analysis
// first needs it and keeps it mapped. A scan runs a great deal of that code once;
// the pages stay resident, counted against the process, until the system runs
// short of memory. When the process goes quiet they are handed back: a clean page
// is read from its file again when next run. Pages the loader wrote (relocations)
// cannot go without swap and stay; the libraries of the start (the C and C++
// libraries, SQLite, the program itself) serve every request and are left alone.

namespace tsm::os {

// Pages out what the libraries loaded after the start hold resident. Safe at any
// time: no library is unmapped meanwhile, and a page out only drops what can be
// read back.
void PageOutLibrariesLoadedLater();

}  // namespace tsm::os
