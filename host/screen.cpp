// screen.cpp - the window: a 320 x 240 picture scaled to whatever size the user
// gives it, keeping its 4:3 shape.
#include <SDL.h>

#include <cstdio>

#include "../machine/vz.h"
#include "osdepend.h"

// Created by osd_CreateScreen, destroyed by osd_CleanUp; null while there is
// no window, and then every screen operation does nothing.
static SDL_Window *sdlWindow;
static SDL_Renderer *sdlRenderer;
static SDL_Texture *sdlTexture;

// The converted picture, one opaque ARGB pixel per frame-buffer byte.
static uint32_t screen[SCREEN_W * SCREEN_SHOWN_ROWS];

static void DestroyScreen() {
    if (sdlTexture) SDL_DestroyTexture(sdlTexture);
    if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
    sdlTexture = nullptr;
    sdlRenderer = nullptr;
    sdlWindow = nullptr;
}

static int ScreenFailed() {
    printf("SDL could not create a screen - SDL Error: %s\n", SDL_GetError());
    return 1;
}

int osd_CreateScreen() {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return ScreenFailed();
    if (SDL_CreateWindowAndRenderer(SCREEN_W, SCREEN_SHOWN_ROWS, SDL_WINDOW_RESIZABLE, &sdlWindow,
                                    &sdlRenderer) < 0) {
        DestroyScreen();
        return ScreenFailed();
    }
    SDL_SetWindowTitle(sdlWindow, "TULO");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");  // read when the texture is created
    SDL_RenderSetLogicalSize(sdlRenderer, SCREEN_W, SCREEN_SHOWN_ROWS);
    sdlTexture = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   SCREEN_W, SCREEN_SHOWN_ROWS);
    if (!sdlTexture) {
        DestroyScreen();
        return ScreenFailed();
    }
    // The pixels carry an opaque alpha already; copying without blending
    // keeps the picture opaque whatever the renderer's default.
    SDL_SetTextureBlendMode(sdlTexture, SDL_BLENDMODE_NONE);
    return 0;
}

void osd_BlitBuffer(const uint8_t *Buffer) {
    if (!sdlTexture) return;
    osd_ConvertBuffer(Buffer, screen);
    SDL_UpdateTexture(sdlTexture, nullptr, screen, SCREEN_W * (int)sizeof screen[0]);
    // The bars beside a picture of another shape than the window's would
    // otherwise show whatever the back buffer last held.
    SDL_RenderClear(sdlRenderer);
    SDL_RenderCopy(sdlRenderer, sdlTexture, nullptr, nullptr);
    SDL_RenderPresent(sdlRenderer);
}

void osd_CleanUp() {
    DestroyScreen();
    SDL_Quit();  // also stops the sound device
}
