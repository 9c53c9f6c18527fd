/*
 * Looks a key code up by linear search; the result points into the static table.
 */
#include "tools/tvsim/Keys.h"

#include <algorithm>

namespace tvsim {

const KeyInfo* FindKey(std::int32_t code)
{
    const auto* found = std::find_if(Keys.begin(), Keys.end(), [code](const KeyInfo& key) { return key.Code == code; });
    return found == Keys.end() ? nullptr : found;
}

} // namespace tvsim
