#include "console/frame.h"

namespace tavo {

Frame TakeFrame(const Console& con) {
    const CellPosition cursor = con.GetCursorPosition();
    return Frame{con.CellMemory, cursor.Row, cursor.Col, con.Shape, con.Border};
}

void TakeFrame(const Console& con, Frame& frame) { frame = TakeFrame(con); }

}  // namespace tavo
