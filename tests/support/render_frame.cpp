#include "render_frame.h"

namespace tavo {

void RenderFrame(Writer& w, const Frame& frame, std::string& out) {
    // Without a budget the whole frame goes in one part.
    static_cast<void>(RenderFramePart(w, frame, -1, out));
}

}  // namespace tavo
