/*
 * Copies the console's cells, cursor, shape and border into the caller's Frame, replacing its
 * contents.
 */
#include "console/frame.h"

namespace tavo {

void TakeFrame(const Console& con, Frame& frame) {
    frame.cells = con.CellMemory;
    con.GetCursorPosition(frame.row, frame.col);
    frame.shape = con.Shape;
    frame.border = con.Border;
}

}  // namespace tavo
