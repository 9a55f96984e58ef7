// frameloop.h - the program's frame loop: frames, and the menu whenever a
// frame asks for it.
//
// The machine's frame driver (DoFrame) never calls the menu; it returns a
// FrameRequest, and these functions, above both, act on it. tulo runs RunVZ;
// tulo-headless, which counts its frames, runs RunFrame in a loop of its own.
//
// Usage: InitVZ(); ... RunVZ();
#pragma once

// One frame; then the menu, when the frame asked for it, and the emulated
// screen again once the menu closes. False when the run is over (RUNNING clear).
bool RunFrame();

// Frames until the run is over: QUIT, the window closed or a stop signal.
void RunVZ();
