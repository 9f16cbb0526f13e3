// Ctrl-C (SIGINT) and SIGTERM as stop requests: the first one is recorded and
// handed to the encoders through their progress callbacks; a second one ends
// the program at once.
#pragma once

namespace vssenc {

// Also ignores SIGPIPE, so a closed standard output is a write error.
void InstallStopHandlers();
bool StopRequested();
// The signal that asked to stop; 0 when none did.
int StopSignal();

}  // namespace vssenc
