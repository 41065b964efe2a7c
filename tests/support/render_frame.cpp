/*
 * Gets the whole frame's bytes from a single RenderFramePart call.
 */
#include "render_frame.h"

namespace tavo {

void RenderFrame(Writer& w, const Frame& frame, std::string& out) {
    bool done = false;
    RenderFramePart(w, frame, -1, out, done);
}

}  // namespace tavo
