// The soak's song, made by code: the embedded piece's sixteen instruments
// (their sounds reach every effect kind) playing the piece's notes over and
// over, each pass transposed and at its own loudness, for as long as asked.
#pragma once
#include <string>

#include "song/song_image_file.h"

// At least `seconds` of notes; false with one line in error when the piece
// cannot be read or the song does not fit the format.
bool buildSoakSong(double seconds, SongImageFile& song, std::string& error);
