// Test programs load the project's plug-ins in their own process, so they follow the program's
// rule for forked children (app/ForkedChildren.h): linked in as an object, it applies before main.
#include "app/ForkedChildren.h"

namespace
{
[[maybe_unused]] const bool applied = (letForkedChildrenDieWithTheirParent(), true);
} // namespace
