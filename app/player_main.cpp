// The player: builds the synth, loads the embedded song, streams it while a
// message box names the piece, and stops in order when the box is dismissed.
#include "audio/sound_output.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "song/note_event.h"
#include "synth/synth.h"

static const char MESSAGE_CAPTION[] = "Quillmoor";
static const char MESSAGE_TEXT[] = "Playing: Ostravel - Brindlewake\n\nVisit https://quillmoor.org";
static const float PLAYER_MASTER_VOLUME = 0.4f;

// The render thread keeps both addresses for the whole run.
static Synth synth;
static SoundOutput output;

int main() {
    watchStopRequests();

    for (EventList& events : synth.eventLists) events.init(sizeof(NoteEvent));
    output.open();  // without a device the piece plays silently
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
