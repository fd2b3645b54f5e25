/*
 * Registers the three compiled-in Qt resource bundles once per process, no matter how often
 * initResources is called.
 */
#include "skylaceresources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initSkylaceResources()
{
    Q_INIT_RESOURCE(skylace);
    Q_INIT_RESOURCE(skylace_panorama_translations);
    Q_INIT_RESOURCE(skylace_update_translations);
}

void skylace::initResources()
{
    static std::once_flag once;
    std::call_once(once, initSkylaceResources);
}
