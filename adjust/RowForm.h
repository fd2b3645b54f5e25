#pragma once
// Which form of a filter's row function runs.
//
// The row functions of saturation, sharpening and white balance each have
// a plain form, kept as the reference, and a vector form that gives the
// same bytes to the last bit: vector instructions (SSE4.1, chosen at run
// time, never by compiler tuning) where the processor has them, and table
// walks that replace several look-ups per pixel by one. Each row function
// takes a rowform::Form, rowform::Best() unless the caller compares the
// two, and asks the processor itself before it runs an instruction the
// processor lacks.

namespace rowform {

enum class Form {
    Plain,  // the straightforward loops, the reference
    Vector, // the same bytes, sooner
};

// The processor runs SSE4.1, the set of the vector forms.
bool HasSse41();
// Vector where the processor runs SSE4.1, else Plain.
Form Best();

} // namespace rowform
