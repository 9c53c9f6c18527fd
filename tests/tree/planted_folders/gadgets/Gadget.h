// A folder of C++ that no list of the tree's folders names: the layout check
// must refuse it (tests/tree/CMakeLists.txt).
#pragma once

namespace brisvane {

inline int GadgetCount()
{
    return 1;
}

} // namespace brisvane
