// signals.cpp - stop signals end the frame loop, not the process.
#include <csignal>

#include "vz.h"

static void RequestStop(int) { STOP_REQUESTED = 1; }

void CatchTerminationSignals() {
    struct sigaction sa {};
    sa.sa_handler = RequestStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}
