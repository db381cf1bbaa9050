// Flush-to-zero for the render thread: decaying filter and reverb tails
// would otherwise crawl through denormals.
#pragma once

// x86-64: MXCSR = 0x9F80 (all exceptions masked, round to nearest, FTZ on).
// arm64: the FZ bit of FPCR. Elsewhere: nothing.
void enableFlushToZero();
