/*
 * Scans the ignore list in order, stopping at the first case-insensitive match.
 */
#include "core/Preferences.h"

#include "core/TextUtil.h"

bool Preferences::ShouldWeIgnoreMsgType(const QString& label) const {
    for (const QString& entry : msgTypesToIgnore)
        if (text::equalsCI(label, entry)) return true;
    return false;
}
