// The player: builds the synth, loads the embedded song, streams it while a
// message box names the piece, and stops in order when the box is dismissed.
#include <cstdio>
#include <cstring>

#include "audio/sound_output.h"
#include "platform/message_box.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "song/note_event.h"
#include "song/song_image.h"
#include "synth/synth.h"

static const char MESSAGE_CAPTION[] = "Quillmoor";
// The message names the piece the build embedded, by its source's title.
static const char MESSAGE_OPENING[] = "Playing: ";
static const char MESSAGE_CLOSING[] = "\n\nVisit https://quillmoor.org";
// Room for a title of a few lines; a longer one is cut.
static const size_t LONGEST_TITLE = 400;
static const char UNTITLED[] = "an untitled piece";
static const char NO_DEVICE_NOTICE[] = "quillmoor: no sound device found; playing silently";
static const char HELP_TEXT[] =
    "usage: quillmoor [--help] [--version]\n"
    "\n"
    "Plays \"%s\", the piece built into this program, through the\n"
    "default sound device until its message box is dismissed (Enter on a terminal).\n"
    "It takes no other arguments and reads no files; quillmoor-render writes the\n"
    "piece to a WAV file.\n";

static char messageText[sizeof MESSAGE_OPENING + LONGEST_TITLE + sizeof MESSAGE_CLOSING];

// The render thread keeps both addresses for the whole run.
static Synth synth;
static SoundOutput output;

// The player takes no arguments; asking for help or a version is all a
// command line can do, and anything else is refused before a sound is made.
static int answerCommandLine(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(HELP_TEXT, SONG_TITLE);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillmoor %s\n", QUILLMOOR_VERSION);
        return 0;
    }
    std::fprintf(stderr, "quillmoor: takes no arguments, not '%s'\nusage: quillmoor [--help] [--version]\n",
                 argv[1]);
    return 2;
}

// "Playing: ", the title, two line feeds and the address, made before
// anything else happens.
static void composeMessage() {
    const char* title = SONG_TITLE[0] ? SONG_TITLE : UNTITLED;
    size_t titleBytes = std::strlen(title);
    if (titleBytes > LONGEST_TITLE) titleBytes = LONGEST_TITLE;
    char* end = messageText;
    std::memcpy(end, MESSAGE_OPENING, sizeof MESSAGE_OPENING - 1);
    end += sizeof MESSAGE_OPENING - 1;
    std::memcpy(end, title, titleBytes);
    end += titleBytes;
    std::memcpy(end, MESSAGE_CLOSING, sizeof MESSAGE_CLOSING);
}

int main(int argc, char** argv) {
    if (argc > 1) return answerCommandLine(argc, argv);
    composeMessage();
    watchStopRequests();

    for (EventList& events : synth.eventLists) events.init(sizeof(NoteEvent));
    // Without a device the piece plays silently; the user is told so.
    if (!output.open()) showNotice(NO_DEVICE_NOTICE);
    synth.init();
    synth.masterVolume = PLAYER_MASTER_VOLUME;
    synth.loadSong();
    output.start(&synth);
    synth.play();

    showMessageBox(messageText, MESSAGE_CAPTION);

    // The synth falls silent first, so the last blocks written are silence.
    synth.stop();
    output.stop();
    output.close();
    exitProcess(0);
}
