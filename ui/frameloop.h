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
// With romNotice (tulo), while the system ROM is missing the notice that says
// so stands in for the emulated screen; the frames and the menu go on, so the
// menu's LOAD ROM can give the ROM.
bool RunFrame(bool romNotice = false);

// Frames, with the ROM notice, until the run is over: QUIT, the window closed
// or a stop signal.
void RunVZ();
