// Inside the Linux backend: how the message box learns of a stop request.
#pragma once

// True once an interrupt or a termination request has arrived.
bool stopRequested();
// Readable from the first request on (the byte is never taken out), so every
// wait that polls it ends; -1 before watchStopRequests().
int stopRequestDescriptor();
