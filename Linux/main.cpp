// Program entry.
#include "Files/Run/Entry.h"

// Passes the command line on unchanged; Entry_Main's result becomes the exit status.
int main(int argc, char** argv) { return Entry_Main(argc, argv); }
