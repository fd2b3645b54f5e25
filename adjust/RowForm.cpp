/*
 * Picks the row form at run time: vector only where the processor reports SSE4.1.
 */
#include "RowForm.h"

namespace rowform {

bool HasSse41()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
#else
    return false;
#endif
}

Form Best()
{
    return HasSse41() ? Form::Vector : Form::Plain;
}

} // namespace rowform
