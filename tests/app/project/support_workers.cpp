#include "support_workers.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// The buffers promise a null buffer when an allocation fails, and the tests
// ask for absurd sizes to see it; AddressSanitizer would abort instead of
// returning null.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace workertesting {

namespace {

// The raw calls act on the calling thread alone, unlike the library's
// process-wide wrappers.
bool setOverride(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on) {
        data[0].effective |= bits & data[0].permitted;
    } else {
        data[0].effective &= ~bits;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ScopedNoPermissionOverride::ScopedNoPermissionOverride()
{
    if (geteuid() == 0) {
        m_dropped = setOverride(false);
    }
}

bool ScopedNoPermissionOverride::holds() const
{
    return m_dropped || geteuid() != 0;
}

ScopedNoPermissionOverride::~ScopedNoPermissionOverride()
{
    if (m_dropped) {
        setOverride(true);
    }
}

} // namespace workertesting
