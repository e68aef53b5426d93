/*
 * Hands the arguments to TesmarinMediaServerMain, whose result becomes the exit code.
 */
#include "server/ServerEntry.h"

int main(int argc, char** argv) { return TesmarinMediaServerMain(argc, argv); }
