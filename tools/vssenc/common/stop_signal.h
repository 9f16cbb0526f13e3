// Termination signals as stop requests. The first one (Ctrl-C, SIGTERM,
// SIGHUP, SIGALRM, SIGUSR1, ... every signal whose default is to end the
// process) is recorded, handed to the encoders through their progress
// callbacks and wakes every read that waits on a pipe; a second one removes
// the registered temporary files and ends the program at once.
#pragma once

#include <cstddef>

namespace vssenc {

// Also ignores SIGPIPE, so a closed output is a write error (EPIPE).
void InstallStopHandlers();
bool StopRequested();
// The signal that asked to stop; 0 when none did.
int StopSignal();
// A descriptor that turns readable once a stop was requested: poll it beside
// a pipe so a read that waits for input ends at the signal in any thread.
int StopWakeDescriptor();

// Named temporary files that a second signal removes before the program ends.
// Register returns a slot (or -1 when all are taken); Release forgets it.
int RegisterTemporary(const char* path);
void ReleaseTemporary(int slot);

}  // namespace vssenc
