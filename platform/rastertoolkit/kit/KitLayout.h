// The structure sizes this module was built for: the row of kToolkitLayouts
// named by KV_KIT_LAYOUT.
#pragma once

#include "ToolkitApi.h"

#ifndef KV_KIT_LAYOUT
#error "KV_KIT_LAYOUT names the toolkit version whose structure sizes this module uses"
#endif

namespace kit {

constexpr ToolkitLayout LayoutOf(int version) {
    for (const ToolkitLayout& layout : kToolkitLayouts) {
        if (layout.version == version) return layout;
    }
    return ToolkitLayout{0, 0, 0, 0, 0, 0, 0, 0};
}

constexpr ToolkitLayout kLayout = LayoutOf(KV_KIT_LAYOUT);
static_assert(kLayout.version == KV_KIT_LAYOUT, "KV_KIT_LAYOUT is a version of kToolkitLayouts");

}  // namespace kit
