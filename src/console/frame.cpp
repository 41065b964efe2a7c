#include "console/frame.h"

namespace tavo {

void TakeFrame(const Console& con, Frame& frame) {
    frame.cells = con.CellMemory;
    const CellPosition cursor = con.GetCursorPosition();
    frame.row = cursor.Row;
    frame.col = cursor.Col;
    frame.shape = con.Shape;
    frame.border = con.Border;
}

}  // namespace tavo
