// A holder's one source: the target exists to compile its precompiled header
// once for every target of its kind.
