// Every valid image decompiles to a source that compiles to the same
// bytes: the piece, and images holding what patterns cannot say.
#include <gtest/gtest.h>

#include "decompiler.h"
#include "piece_events.h"
#include "piece_compiler.h"
#include "song/song_image.h"
#include "synth/param_id.h"

namespace {

// Every instrument built here has nonzero VOLUME and OSC_VOLUME bytes. Its events are, as the case
// names below show, a row, a note and a velocity, and velocity 0 stands for a note-off.
SongImageInstrument withEvents(std::vector<SongImageEvent> events) {
    SongImageInstrument instrument;
    instrument.params[VOLUME] = 50;
    instrument.params[OSC_VOLUME] = 60;
    instrument.events = events;
    return instrument;
}

SongImageFile song(uint16_t tempo, std::vector<SongImageInstrument> instruments) {
    SongImageFile file;
    file.tempo = tempo;
    file.instruments = instruments;
    return file;
}

void expectRoundTrip(const SongImageFile& file, const std::string& what) {
    std::vector<uint8_t> image, again;
    std::string error;
    ASSERT_TRUE(file.write(image, error)) << what << ": " << error;
    std::string text = decompileSong(file, DecompileOptions());
    ASSERT_TRUE(compilePiece(text, "decompiled.song", again, error)) << what << ": " << error << "\n" << text;
    EXPECT_EQ(again, image) << what << "\n" << text;
}

}  // namespace

TEST(Decompiler, ThePieceRoundTrips) {
    SongImageFile piece;
    std::string error;
    // The piece is parsed from its compiled image, so this round trip starts from bytes, not from
    // the piece's source text.
    ASSERT_TRUE(piece.parse(SONG_IMAGE, SONG_IMAGE_BYTES, error)) << error;
    std::string text = decompileSong(piece, DecompileOptions());
    EXPECT_NE(text.find("route 0: env1 -> osc_volume x1\n"), std::string::npos);
    EXPECT_NE(text.find("octave -1"), std::string::npos);
    EXPECT_EQ(text.find("\nraw "), std::string::npos) << "the piece is plain notes";
    std::vector<uint8_t> again;
    std::string warnings;
    ASSERT_TRUE(compilePiece(text, "decompiled.song", again, error, &warnings)) << error;
    EXPECT_EQ(warnings, "");
    // The sizes are compared first, so std::equal never reads past the end of SONG_IMAGE.
    ASSERT_EQ(again.size(), SONG_IMAGE_BYTES);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), SONG_IMAGE));
}

TEST(Decompiler, ImagesPatternsCannotSayRoundTripThroughRawLines) {
    SongImageInstrument everyByte;
    // Stepping by 37 modulo 256 scatters the parameter bytes over the whole range 0 to 255 rather
    // than near the usual values.
    for (uint32_t k = 0; k < PARAM_COUNT; ++k) everyByte.params[k] = uint8_t((k * 37 + 11) % 256);
    SongImageInstrument allTheBytes = withEvents({});
    // This gives bytes from 146 upward, and the uint8_t cast wraps any value past 255 back to 0.
    for (uint32_t k = 0; k < PARAM_COUNT; ++k) allTheBytes.params[k] = uint8_t(k + 146);
    // These are 32 copies of one instrument, each playing one note from row 0 with its note-off at
    // row 4.
    std::vector<SongImageInstrument> many(32, withEvents({{0, 60, 100}, {4, 60, 0}}));
    // The longest song an image holds: notes 65,535 rows apart up to row
    // 4,294,705,155, some 268 million bars.
    SongImageInstrument longest = withEvents({});
    // Even j give a note-on of velocity 100 and odd j its note-off. The last of the 65,534 events
    // sits at 65,533 × 65,535 = 4,294,705,155, which still fits in uint32_t.
    for (uint32_t j = 0; j < 65534; ++j) longest.events.push_back({j * 65535u, 60, uint8_t(j % 2 ? 0 : 100)});

    const struct {
        const char* what;
        SongImageFile file;
    } cases[] = {
        {"no instruments, tempo 0", song(0, {})},
        {"parameters of every kind, no events", song(65535, {everyByte, allTheBytes})},
        {"a note-off with no note-on", song(120, {withEvents({{3, 60, 0}})})},
        {"on and off in one row", song(120, {withEvents({{2, 60, 100}, {2, 60, 0}})})},
        {"ons before offs, notes falling", song(120, {withEvents({{0, 64, 90}, {0, 60, 90}, {4, 64, 0}, {4, 60, 0}})})},
        {"an off after an on of the same row", song(120, {withEvents({{0, 60, 1}, {4, 60, 1}, {4, 60, 0}, {8, 60, 0}})})},
        {"note 0, note 200, velocity 200", song(120, {withEvents({{0, 0, 9}, {1, 200, 100}, {1, 61, 200}, {5, 61, 0}})})},
        {"the same note twice at once", song(120, {withEvents({{0, 60, 100}, {2, 60, 100}, {4, 60, 0}, {6, 60, 0}})})},
        {"a note held to the end", song(120, {withEvents({{0, 60, 100}})})},
        {"rows far apart and a note longer than a pattern can hold",
         song(137, {withEvents({{65535, 60, 100}, {131070, 60, 0}, {196605, 61, 127}, {261000, 61, 0}}),
                    withEvents({{0, 50, 80}, {65000, 51, 80}, {65001, 51, 0}, {70000, 50, 0}})})},
        {"plain notes beside raw events", song(137, {withEvents({{0, 60, 100}, {1, 62, 90}, {2, 60, 0}, {5, 62, 0}}),
                                                     withEvents({{0, 60, 0}})})},
        {"thirty-two instruments", song(90, many)},
        {"the longest song", song(137, {longest})},
    };
    // Each case is checked on its own, so one failing case does not stop the rest.
    for (const auto& c : cases) expectRoundTrip(c.file, c.what);
}

TEST(Decompiler, WritesWordsOnlyWhereTheyCompileBack) {
    SongImageInstrument instrument = withEvents({});
    instrument.params[ROUTE0_SOURCE] = 75;  // env1
    instrument.params[ROUTE1_SOURCE] = 74;  // also env1, but not its word's byte
    instrument.params[ROUTE0_AMOUNT] = 45;  // x1 below the centre
    instrument.params[OSC_OCTAVE] = 60;     // octave -1, not its byte 62
    instrument.params[OSC_PAN] = 120;
    // A byte is written as a word or unit only when that word compiles back to the same byte;
    // otherwise it is written as a number. The expected lines show this: route 1 keeps 74,
    // OSC_OCTAVE is set by assignment, and a route with no target prints none.
    std::string text = decompileSong(song(120, {instrument}), DecompileOptions());
    for (const char* line : {"route 0: env1 -> none 45\n", "route 1: 74 -> none 0\n", "OSC_OCTAVE = 60\n",
                             "OSC_PAN = 120\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
}
