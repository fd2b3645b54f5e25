#pragma once
// Which form of a filter's row function runs.
//
// The row functions of saturation, sharpening and white balance each have
// a plain form, kept as the reference, and a vector form that gives the
// same bytes to the last bit: vector instructions (SSE4.1, chosen at run
// time, never by compiler tuning) where the processor has them, and table
// walks that replace several look-ups per pixel by one. Each row function
// takes a Path, BestPath() unless the caller compares the two, and asks the
// processor itself before it runs an instruction the processor lacks.

enum class Path {
    Plain,  // the straightforward loops, the reference
    Vector, // the same bytes, sooner
};

// The processor runs the vector instructions of the vector forms.
bool HasVectorRows();
// Vector where the processor runs its vector instructions, else Plain.
Path BestPath();
