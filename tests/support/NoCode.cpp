// The translation unit of the object library that carries the unoptimised test programs'
// precompiled header: it has no code of its own.
