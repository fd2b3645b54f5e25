/*
 * Shows the guide dialog modally with no parent and returns what exec returns.
 */
#include "runguidedialog.h"

#include "vtguidedialog.h"

int runGuideDialog()
{
    VtGuideDialog dialog(nullptr);
    return dialog.exec();
}
