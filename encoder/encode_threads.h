// How many threads an encode may use, for the whole module: set by the
// module's export, read by the pass once when an encode starts, so a change
// reaches only the encodes that start after it.
#pragma once

// The range a count may take; 1 (the default) runs the whole pass on the
// calling thread.
constexpr int MinEncodeThreads = 1;
constexpr int MaxEncodeThreads = 64;

// The count in force.
int EncodeThreadsInForce();
// Puts `threads` (MinEncodeThreads..MaxEncodeThreads) in force and returns the
// count it replaces.
int ExchangeEncodeThreads(int threads);
