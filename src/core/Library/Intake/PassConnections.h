#pragma once
// The connections of a thread that works in passes far apart.

// Parks the calling thread's connections to the library's three files. A thread that
// wakes once a minute would otherwise hold them, with the schemas and pages its pass
// read, through every quiet stretch between passes; parked, they serve the next thread
// that needs one, and go when the process is quiet.
void ReleasePassConnections();
