#pragma once
// Which form of a filter's row function runs.
//
// The row functions of saturation, sharpening and white balance each have
// a plain form, kept as the reference, and a fast form that gives the same
// bytes to the last bit: vector instructions (SSE4.1, chosen at run time,
// never by compiler tuning) where the processor has them, and table walks
// that replace several look-ups per pixel by one. Callers take
// BestRowPath() unless they compare the two.

enum class RowPath {
    Plain, // the straightforward loops, the reference
    Fast,  // the same bytes, sooner
};

// The processor runs the vector instructions of the fast forms.
bool HasVectorRows();
// Fast where the processor runs its vector instructions, else Plain.
RowPath BestRowPath();
