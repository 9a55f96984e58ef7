// signals.h - stop signals end the frame loop, not the process.
#pragma once

// SIGTERM, SIGINT and SIGHUP set STOP_REQUESTED (frame.h); the frame loop
// ends after the frame in progress, so the tape, disks and printer are closed
// as at a QUIT. Install it before the host library starts, which then leaves
// these signals alone.
void CatchTerminationSignals();
