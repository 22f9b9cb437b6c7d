// The pictures built into the program: constant byte blocks, made on first use and
// never released. The files under resources/pictures/ (drawn by make_pictures.py) are
// their source; the build embeds them.
#pragma once

#include "text/text.h"

namespace mf::resources {

// Playlist cell pictures, PNG with 8-bit RGBA.
const Bytes& NoteIconRed();     // 28x31, red badge with a white note
const Bytes& NoteIconBlue();    // 28x31, blue-grey badge with a white note
const Bytes& NoteIconGreen();   // 28x31, green badge with a white note
const Bytes& PlayCellIcon();    // 32x32, blue button with a white play triangle
const Bytes& RemoveCellIcon();  // 32x32, red button with a white cross

// Picture button images, ICO with one 32x32 image of 32 bits per pixel.
// PlayButtonIcon and PauseButtonIcon differ in their bytes: the player compares a
// button's picture with PauseButtonIcon to tell whether a song plays.
const Bytes& PlayButtonIcon();   // white play triangle
const Bytes& PauseButtonIcon();  // two white bars
const Bytes& StopButtonIcon();   // white square

}  // namespace mf::resources
