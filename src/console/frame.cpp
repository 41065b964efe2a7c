/*
 * Copies the console's cells, cursor, shape and border into one Frame.
 */
#include "console/frame.h"

namespace tavo {

Frame TakeFrame(const Console& con) {
    const CellPosition cursor = con.GetCursorPosition();
    return Frame{con.CellMemory, cursor.Row, cursor.Col, con.Shape, con.Border};
}

}  // namespace tavo
