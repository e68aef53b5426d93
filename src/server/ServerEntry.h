#pragma once
// The program's entry: one verb and its exit code, or a server run in the
// console ("foreground") or as the systemd service.
//
// Exit codes of a run: 0 normal end; 4 the server did not start; 5 no
// configuration database; 6 the stop signals could not be set up; 7 neither
// started by systemd nor asked to run in the foreground.

int TesmarinMediaServerMain(int argc, char** argv);
