#pragma once

#include <framework/app/component.h>

namespace trellis::opener {

// The opener as an application component. It takes no settings and adds nothing to the pages: the
// shell calls open_url and reveal_item_in_dir directly, and no page command of its own exists.
app::Component component();

} // namespace trellis::opener
