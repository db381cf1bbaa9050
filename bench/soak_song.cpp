/*
 * Builds the soak song from the embedded piece. It parses the piece, rounds one pass up to whole
 * sixteen-row bars and appends each instrument's events once per pass. Each pass is shifted by
 * whole pass lengths, transposed and scaled in velocity by the next step of two eight-entry
 * tables.
 */
#include "soak_song.h"

#include <cmath>

#include "song/song_image.h"

namespace {

// A pass lasts the piece rounded up to whole bars of sixteen rows.
const uint32_t ROWS_PER_BAR = 16;
// Semitones and velocity percentages that successive passes cycle through.
const int32_t PASS_TRANSPOSE[] = {0, 2, -3, 5, -5, 7, -2, 3};
const uint32_t PASS_VELOCITY_PERCENT[] = {100, 80, 90, 70, 100, 85, 60, 95};
const uint32_t PASS_PATTERNS = sizeof PASS_TRANSPOSE / sizeof PASS_TRANSPOSE[0];
const int32_t LOWEST_NOTE = 1;  // note 0 is no note
const int32_t HIGHEST_NOTE = 127;

// Note 0 stays 0. Other notes fold back by octaves into 1..127: 126 raised by 2 becomes 116, and 2
// lowered by 3 becomes 11.
uint8_t transposed(uint8_t note, int32_t semitones) {
    if (note == 0) return 0;
    int32_t n = int32_t(note) + semitones;
    while (n < LOWEST_NOTE) n += 12;
    while (n > HIGHEST_NOTE) n -= 12;
    return uint8_t(n);
}

}  // namespace

bool buildSoakSong(double seconds, SongImageFile& song, std::string& error) {
    SongImageFile piece;
    if (!piece.parse(SONG_IMAGE, SONG_IMAGE_BYTES, error)) {
        error = "the embedded piece: " + error;
        return false;
    }
    // Four rows a beat: tempo 120 gives 0.125 s a row.
    const double rowSeconds = 60.0 / (double(piece.tempo) * 4.0);
    // A pass always ends at least one row past the last event: last row 47 gives 48 rows, last row
    // 48 gives 64.
    const uint32_t passRows = (piece.lastRow() / ROWS_PER_BAR + 1) * ROWS_PER_BAR;
    // Enough passes to cover the asked time: a 48-row pass at 0.125 s lasts 6 s, so 3600 s needs
    // 600 passes.
    const uint32_t passes = uint32_t(std::ceil(seconds / (passRows * rowSeconds)));

    song.tempo = piece.tempo;
    song.instruments = piece.instruments;
    for (size_t i = 0; i < piece.instruments.size(); ++i) {
        std::vector<SongImageEvent>& events = song.instruments[i].events;
        events.clear();
        for (uint32_t pass = 0; pass < passes; ++pass) {
            int32_t semitones = PASS_TRANSPOSE[pass % PASS_PATTERNS];
            uint32_t percent = PASS_VELOCITY_PERCENT[pass % PASS_PATTERNS];
            for (const SongImageEvent& e : piece.instruments[i].events) {
                // Rounds up, so a nonzero velocity never drops to 0 (1 at 60 % stays 1), and a 0
                // velocity stays 0.
                uint8_t velocity = e.velocity == 0 ? 0 : uint8_t((e.velocity * percent + 99) / 100);
                events.push_back(
                    {pass * passRows + e.row, transposed(e.note, semitones), velocity});
            }
        }
        if (events.size() > SONG_IMAGE_MAX_EVENTS) {
            error = "the song would need " + std::to_string(events.size()) +
                    " events for one instrument; the format holds 65,535";
            return false;
        }
    }
    return true;
}
