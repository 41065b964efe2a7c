/*
 * Walks an index over consecutive settings slots, one edit at a time. The KeyStatus that EditEntry
 * leaves behind decides whether to step back, step on or leave.
 */
#include "screens/field_list.h"

#include "console/toolkit.h"
#include "settings/text.h"

namespace tavo {

FieldListEnd EditFieldList(App& app, int firstSlot, int count, int firstRow, int column, const EntryRule& rule) {
    Console& con = app.Con;
    int i = 1;
    for (;;) {
        std::string& slot = app.Settings[firstSlot + i - 1];
        std::string working = EditEntry(con, slot, rule, {firstRow + i - 1, column, ColourYellow});
        TrimTrailingBlanks(working);
        // Stored before the ending key is looked at, so stepping up or leaving with F1 keeps this
        // edit too.
        slot = working;
        if (con.KeyStatus == StatusF1 || con.KeyStatus == StatusF10) {
            con.ChoiceKey = con.KeyStatus == StatusF1 ? KeyF1 : KeyF10;
            return ListLeft;
        }
        if (con.KeyStatus == StatusUp) {
            if (i == 1)
                Beep(con);  // the screen cannot be left upwards
            else
                --i;
            continue;
        }
        if (i == count) break;
        ++i;
    }
    return ListCompleted;
}

}  // namespace tavo
