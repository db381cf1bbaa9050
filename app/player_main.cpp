// The player: builds the synth, loads the embedded song, streams it while a
// message box names the piece, and stops in order when the box is dismissed.
#include <cstdio>
#include <cstring>

#include "audio/sound_output.h"
#include "platform/message_box.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "song/note_event.h"
#include "synth/synth.h"

static const char MESSAGE_CAPTION[] = "Quillmoor";
static const char MESSAGE_TEXT[] = "Playing: Ostravel - Brindlewake\n\nVisit https://quillmoor.org";
static const float PLAYER_MASTER_VOLUME = 0.4f;
static const char NO_DEVICE_NOTICE[] = "quillmoor: no sound device found; playing silently";
static const char HELP_TEXT[] =
    "usage: quillmoor [--help] [--version]\n"
    "\n"
    "Plays \"Ostravel - Brindlewake\", the piece built into this program, through the\n"
    "default sound device until its message box is dismissed (Enter on a terminal).\n"
    "It takes no other arguments and reads no files; quillmoor-render writes the\n"
    "piece to a WAV file.\n";

// The render thread keeps both addresses for the whole run.
static Synth synth;
static SoundOutput output;

// The player takes no arguments; asking for help or a version is all a
// command line can do, and anything else is refused before a sound is made.
static int answerCommandLine(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(HELP_TEXT, stdout);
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

int main(int argc, char** argv) {
    if (argc > 1) return answerCommandLine(argc, argv);
    watchStopRequests();

    for (EventList& events : synth.eventLists) events.init(sizeof(NoteEvent));
    // Without a device the piece plays silently; the user is told so.
    if (!output.open()) showNotice(NO_DEVICE_NOTICE);
    synth.init();
    synth.masterVolume = PLAYER_MASTER_VOLUME;
    synth.loadSong();
    output.start(&synth);
    synth.play();

    showMessageBox(MESSAGE_TEXT, MESSAGE_CAPTION);

    // The synth falls silent first, so the last blocks written are silence.
    synth.stop();
    output.stop();
    output.close();
    exitProcess(0);
}
