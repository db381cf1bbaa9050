// The embedded piece is exactly what its text source compiles to, and has
// the shape the format description promises; the piece compiler reads its
// format as written and names the line of every fault.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "piece_events.h"
#include "piece_compiler.h"
#include "piece_parser.h"
#include "song/song_image.h"
#include "song/song_image_file.h"

namespace {

// Expected events for each of the 16 instruments; they sum to the 11158 total checked below.
const uint32_t PIECE_EVENT_COUNTS[16] = {134, 452, 1314, 1794, 536, 794, 304, 2056,
                                         764, 392, 420, 544, 444, 236, 416, 558};

// Yields empty text if the file cannot be opened, which the embedded-image test reports by path.
std::string readPieceSource() {
    std::ifstream in(QUILLMOOR_PIECE_SOURCE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixed name "t.song" is the prefix every error in the fault test is matched against.
bool compileText(const std::string& text, std::vector<uint8_t>& image, std::string& error) {
    return compilePiece(text, "t.song", image, error);
}

// Runs only parsing and expansion, with no image written; failures are recorded with EXPECT, so
// the events may be partial after a failed step.
PieceEvents expandText(const std::string& text) {
    PieceSource source;
    PieceEvents events;
    std::string error;
    EXPECT_TRUE(parsePieceSource(text, "t.song", source, error)) << error;
    EXPECT_TRUE(expandPiece(source, events, error)) << error;
    return events;
}

// A tempo and one instrument "a" at VOLUME 50; the compiler tests append patterns and sections to
// it.
const char* const ONE_INSTRUMENT = "tempo 120\ninstrument a\n  sound \"a test tone\"\n  VOLUME = 50\n";

}  // namespace

// The image built into the program must equal a fresh compile of the source file byte for byte, so
// the two cannot drift apart.
TEST(Piece, EmbeddedImageIsTheCompiledSource) {
    std::string text = readPieceSource();
    ASSERT_FALSE(text.empty()) << "cannot read " << QUILLMOOR_PIECE_SOURCE;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(compilePiece(text, "brindlewake.song", image, error)) << error;
    ASSERT_EQ(image.size(), SONG_IMAGE_BYTES);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), SONG_IMAGE));
}

TEST(Piece, HasTheDocumentedShape) {
    ASSERT_EQ(SONG_IMAGE_BYTES, 46440u);
    SongImageFile piece;
    std::string error;
    ASSERT_TRUE(piece.parse(SONG_IMAGE, SONG_IMAGE_BYTES, error)) << error;
    ASSERT_EQ(piece.instruments.size(), 16u);
    EXPECT_EQ(piece.tempo, 137u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(piece.instruments[i].events.size(), PIECE_EVENT_COUNTS[i]) << i;
        // Every parameter of the piece stays at or below 100.
        for (uint32_t k = 0; k < PARAM_COUNT; ++k) EXPECT_LE(piece.instruments[i].params[k], 100) << i << " " << k;
    }

    // lowest starts at 255 and highest at 0 so the first event sets both.
    uint32_t lowest = 255, highest = 0, lastRow = 0, offs = 0, total = 0;
    for (size_t i = 0; i < piece.instruments.size(); ++i) {
        // Tracks the notes currently sounding in one instrument.
        std::map<uint8_t, uint32_t> held;  // note -> row of its note-on
        for (const SongImageEvent& e : piece.instruments[i].events) {
            ++total;
            lowest = std::min<uint32_t>(lowest, e.note);
            highest = std::max<uint32_t>(highest, e.note);
            lastRow = std::max(lastRow, e.row);
            // A nonzero velocity is a note-on; the same note may not start again while it is still
            // held.
            if (e.velocity) {
                EXPECT_EQ(held.count(e.note), 0u) << "instrument " << i << " row " << e.row;
                held[e.note] = e.row;
            } else {
                // A zero velocity is a note-off; it must close a held note on a later row, so no
                // note lasts zero rows.
                ++offs;
                ASSERT_EQ(held.count(e.note), 1u) << "instrument " << i << " row " << e.row;
                EXPECT_GT(e.row, held[e.note]) << "instrument " << i;
                held.erase(e.note);
            }
        }
        // Every note must be closed by the end of its instrument's events.
        EXPECT_TRUE(held.empty()) << "instrument " << i << " leaves notes held";
    }
    EXPECT_EQ(total, 11158u);
    // Every event is one half of an on/off pair.
    EXPECT_EQ(offs * 2, total);
    // 22 and 95 are Bb0 and Cb7 in the note-name test below.
    EXPECT_EQ(lowest, 22u);
    EXPECT_EQ(highest, 95u);
    EXPECT_EQ(lastRow, 1523u);
}

// Octaves count from C-1 = 0, so C4 = 60; an accidental shifts by one (Cb4 = 59), and a plain
// number is taken as the note itself. Rejected are unknown letters, lowercase, a missing octave,
// 128 and an accidental after the octave.
TEST(PieceCompiler, NoteNames) {
    const struct {
        const char* text;
        int32_t note;
    } cases[] = {{"C4", 60}, {"A4", 69}, {"Eb3", 51}, {"F#4", 66}, {"Cb4", 59}, {"Bb0", 22}, {"Cb7", 95}, {"C-1", 0}, {"36", 36}};
    for (const auto& c : cases) {
        int32_t note = -1;
        EXPECT_TRUE(parseNoteName(c.text, note)) << c.text;
        EXPECT_EQ(note, c.note) << c.text;
    }
    int32_t note;
    for (const char* bad : {"H4", "C", "c4", "128", "G9#", "Eb"}) EXPECT_FALSE(parseNoteName(bad, note)) << bad;
}

TEST(PieceCompiler, ExpandsGridsPlaysAndPlacements) {
    // Grid note 40 lands as 42 after the ^2 transpose, and the C4+E4 chord at row 4 sounds 62 and
    // 66. The ramp spans 16 rows, so the second pass's first hit at row 8 gets 100 × 75% = 75,
    // halfway from 50 to 100.
    PieceEvents events = expandText(std::string(ONE_INSTRUMENT) +
                                    "pattern beat 8\n"
                                    "  grid 40 1 100 x.Xo\n"
                                    "  play C4+E4:2/1@90 .:1 D4\n"
                                    "section s 1\n"
                                    "  a: beat*2^2%50..100\n");
    // Two passes over the 8-row pattern, transposed up 2, velocities ramped
    // from half to full across the 16 rows.
    const std::vector<PieceEvent> expected = {
        {0, 42, 50},  {1, 42, 0},  {2, 42, 71}, {3, 42, 0},  {3, 42, 30}, {4, 42, 0},   {4, 62, 56},
        {4, 66, 56},  {5, 62, 0},  {5, 66, 0},  {7, 64, 72}, {8, 64, 0},  {8, 42, 75},  {9, 42, 0},
        {10, 42, 103}, {11, 42, 0}, {11, 42, 42}, {12, 42, 0}, {12, 62, 79}, {12, 66, 79}, {13, 62, 0},
        {13, 66, 0},  {15, 64, 97}, {16, 64, 0}};
    ASSERT_EQ(events.perInstrument.size(), 1u);
    const std::vector<PieceEvent>& got = events.perInstrument[0];
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].row, expected[i].row) << i;
        EXPECT_EQ(got[i].note, expected[i].note) << i;
        EXPECT_EQ(got[i].velocity, expected[i].velocity) << i;
    }
    // Two passes of 8 rows.
    EXPECT_EQ(events.totalRows, 16u);
}

TEST(PieceCompiler, WritesTheImageLayout) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(compileText(std::string(ONE_INSTRUMENT) + "  events 4\n  LP_CUTOFF = 7\n"
                                                          "pattern p 16\n  play 60:3 .:10 61:2\n"
                                                          "section s 2\n  a: rest p\n",
                            image, error))
        << error;
    const std::vector<uint8_t> expected = {
        1, 0, 120, 0, 4, 0, 'I', 'N', 'S', 'T'};
    // 6 header bytes, 12 for the three tags, 110 parameter bytes and 4 bytes for each of the 4
    // events.
    ASSERT_EQ(image.size(), 16u + 112u + 16u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
    EXPECT_EQ(image[10 + 0], 50);   // VOLUME
    EXPECT_EQ(image[10 + 27], 7);   // LP_CUTOFF
    // The event block starts after the 10 bytes of header and "INST" tag and the one instrument's
    // 110 parameters.
    const uint8_t* song = image.data() + 10 + 110;
    // Section s runs twice with a rest first, so p's events land on rows 16, 19, 29 and 31. Steps
    // from row 0 are stored as 16, 3, 10 and 2, then all notes, then all velocities.
    const std::vector<uint8_t> events = {'S', 'O', 'N', 'G', 16, 0, 3, 0, 10, 0, 2, 0,
                                         60, 60, 61, 61, 100, 0, 100, 0, 'E', 'N', 'D', 'S'};
    EXPECT_TRUE(std::equal(events.begin(), events.end(), song));
}

// Each error must begin with the file name and faulty line and contain the phrase. A fault found
// while placing a pattern points at the section line that places it, and an event-count mismatch
// points at the instrument's line.
TEST(PieceCompiler, NamesTheLineOfEachFault) {
    const struct {
        const char* text;
        const char* where;
        const char* what;
    } cases[] = {
        {"tempo 120\ninstrument a\n  LOUDNESS = 3\n", "t.song:3:", "not a parameter"},
        {"tempo 120\ninstrument a\n  VOLUME = 256\n", "t.song:3:", "0 to 255"},
        {"tempo 120\npattern p 4\n  play X4:1\n", "t.song:3:", "not a note"},
        {"tempo 120\npattern p 4\n  grid 40 1 100 x.x.x\n", "t.song:3:", "past the end"},
        {"tempo 120\npattern p 4\n  grid 40 1 100 x?\n", "t.song:3:", "grid cell"},
        {"tempo 120\nsection s 1\n  a: p*0\n", "t.song:3:", "repeat"},
        {"tempo 120\nvolume 3\n", "t.song:2:", "outside a block"},
        {"tempo 120\ninstrument a\ninstrument a\n", "t.song:3:", "defined twice"},
        {"tempo 120\ninstrument a\nsection s 1\n  a: nothing\n", "t.song:4:", "not defined"},
        {"tempo 120\ninstrument a\npattern p 32\n  play 60:1\nsection s 1\n  a: p\n", "t.song:6:", "run to row 32"},
        {"tempo 120\ninstrument a\npattern p 4\n  play 60:2/3 60:2\nsection s 1\n  a: p\n", "t.song:6:",
         "before the same note"},
        {"tempo 120\ninstrument a\npattern p 4\n  play 120:1\nsection s 1\n  a: p^12\n", "t.song:6:",
         "outside 1 to 127"},
        {"tempo 120\ninstrument a\n  events 3\npattern p 4\n  play 60:1\nsection s 1\n  a: p\n", "t.song:2:",
         "has 2 events, 3 expected"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(compileText(c.text, image, error)) << c.text;
        // rfind at position 0 checks that the error starts with the expected prefix.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
}
