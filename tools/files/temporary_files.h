// Temporary files that an interrupted tool must not leave behind: while one
// is registered, SIGINT, SIGTERM, SIGHUP and SIGPIPE close and remove it
// before the signal ends the process as it would have. Registration also
// turns SIGXFSZ into a plain write error, so an output over the size limit
// fails with a message like a full disk.
#pragma once
#include <string>

// A slot number for forgetTemporaryFile, or -1 when every slot is taken
// or the name is too long to keep (the file is then not watched).
int watchTemporaryFile(const std::string& path, int descriptor);
// The file is gone or has become the output: leave it alone.
void forgetTemporaryFile(int slot);
