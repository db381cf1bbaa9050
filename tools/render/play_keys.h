// What stops listening sooner: Enter (or q or Escape on a terminal) on
// standard input, Ctrl-C, or a termination request. Standard input at its
// end stops nothing, so a run with no terminal plays to the end.
#pragma once

// Installs the signal handlers and starts a thread reading standard input;
// a terminal is switched to single keys without echo.
void watchStopKeys();
// True once any of the above has arrived.
bool stopKeyPressed();
// Every other key goes to the handler, on the thread that reads the keys
// (null: they are ignored).
void setOtherKeyHandler(void (*handler)(char key));
// Gives the terminal its settings back.
void releaseStopKeys();
