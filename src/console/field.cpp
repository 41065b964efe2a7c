#include "console/field.h"

#include <utility>

namespace tavo {

namespace {

// How the line editor behaves; EditField sets every option before each edit.
struct FieldOptions {
    char FillChar = ' ';
    // An extended key the editor does not handle ends the edit (minus its scan code).
    bool EndOnOtherKey = false;
    // Also decides whether a paste that lost characters rings at its end.
    bool BellOnReject = false;
    // A character typed with the cursor after the last cell rings the bell.
    bool BellWhenFull = false;
    // This console has no retrace to wait for; kept so every option is set.
    bool NoRetraceWait = false;
};

// The cursor shapes of a colour adapter's 8-line cells and of the
// monochrome adapter's 14-line cells.
constexpr CursorShape kColourInsert{4, 7, true};
constexpr CursorShape kColourOverwrite{6, 7, true};
constexpr CursorShape kMonoInsert{8, 13, true};
constexpr CursorShape kMonoOverwrite{11, 13, true};

// Control keys the editor knows, by their character codes.
enum Control : std::uint8_t {
    CtrlA = 1,
    CtrlC = 3,
    CtrlD = 4,
    CtrlE = 5,
    CtrlF = 6,
    CtrlG = 7,
    CtrlH = 8,   // Backspace
    CtrlM = 13,  // Enter
    CtrlQ = 17,
    CtrlR = 18,
    CtrlS = 19,
    CtrlV = 22,
    CtrlX = 24,
    CtrlY = 25,
    Escape = 27,
    CtrlBackspace = 127,
};

// Only A-Z and a-z count as letters: the accented letters of code page 437 lie at 128 and up and
// fall in ClassHigh.
int ClassOf(std::uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return ClassLetters;
    if (c >= '0' && c <= '9') return ClassDigits;
    if (c == ' ') return ClassSpace;
    if (c >= 128) return ClassHigh;
    return ClassOther;
}

// One edit's state; it lives only while FieldEditor runs.
struct Edit {
    Console& con;
    std::string& buffer;
    int& length;
    const FieldOptions& options;
    int allowed = -1;
    int mustFill = 0;
    std::uint8_t attribute = 0;
    int width = 0;
    int row = 1;
    int column = 1;
    int p = 0;
    CursorShape insertShape{};
    CursorShape overwriteShape{};
    // The shape the cursor had before the edit, put back when it ends.
    CursorShape before{};
    // The key that ended the edit, as EditField gives it.
    std::int16_t status = StatusAccepted;
    bool done = false;
    // Pasted characters are typed quietly; what did not fit rings once, at
    // the paste's end.
    bool pasting = false;
    // Outlives the single pasted character, unlike pasting, so that PasteEnd can still see it.
    bool spilled = false;
};

// Redraws the full width each time, so a shortened text leaves nothing behind. The fill character
// goes to the screen only; the buffer holds spaces there. Needs length <= width.
void Draw(Edit& e) {
    std::string cells = e.buffer.substr(0, static_cast<std::size_t>(e.length));
    cells.append(static_cast<std::size_t>(e.width - e.length), e.options.FillChar);
    e.con.PrintAt(cells, e.row, e.column, e.attribute);
}

// After the last cell of a field that touches the right edge the cursor has no column of its own:
// column 71 with p 10 gives 81, shown at 80. Only the display is clamped, p keeps its value.
void Place(Edit& e) {
    const int col = e.column + e.p;
    e.con.MoveCursor(e.row, col > kCols ? kCols : col);
}

void ShowMode(Edit& e) { e.con.SetCursorShape(e.con.InsertLock ? e.insertShape : e.overwriteShape); }

void Refuse(Edit& e) {
    if (e.pasting)
        e.spilled = true;
    else if (e.options.BellOnReject)
        e.con.Bell();
}

bool IsBlank(const Edit& e, int at) { return e.buffer[static_cast<std::size_t>(at)] == ' '; }

// Starts two cells back so that a cursor already on a word's first letter goes to the word before.
// In "AB CD EF" from 6, d runs 4, 3, 2; cell 2 is blank and 3 is not, so p becomes 3. With no such
// pair p stays 0.
void WordLeft(Edit& e) {
    // Position 1 is never a word start: the search stops at d = 1.
    const int from = e.p;
    e.p = 0;
    for (int d = from - 2; d >= 1; --d)
        if (IsBlank(e, d) && !IsBlank(e, d + 1)) {
            e.p = d + 1;
            return;
        }
}

// Looks for a blank followed by a non-blank: in "AB CD" from 0 it stops at 3. Without a further
// word the cursor goes to the end of the text.
void WordRight(Edit& e) {
    if (e.p == e.length) return;
    for (int d = e.p + 1; d <= e.length - 1; ++d)
        if (IsBlank(e, d - 1) && !IsBlank(e, d)) {
            e.p = d;
            return;
        }
    e.p = e.length;
}

void DeleteAtCursor(Edit& e) {
    if (e.p < e.length) {
        const auto at = static_cast<std::size_t>(e.p);
        const auto end = static_cast<std::size_t>(e.length);
        e.buffer.erase(at, 1);
        // Puts back a blank where the text used to end, which keeps the buffer at the field's
        // width: "ABC  " with p 1 becomes "AC  " and then "AC   ".
        e.buffer.insert(end - 1, 1, ' ');
        --e.length;
        Draw(e);
    }
    Place(e);
}

void ClearToEnd(Edit& e) {
    for (int i = e.p; i < e.length; ++i) e.buffer[static_cast<std::size_t>(i)] = ' ';
    e.length = e.p;
    Draw(e);
    Place(e);
}

void Backspace(Edit& e) {
    if (e.p == 0) {
        Refuse(e);
        return;
    }
    // p is now below length, so the delete always has a character to take.
    --e.p;
    DeleteAtCursor(e);
}

void Move(Edit& e, int to) {
    e.p = to;
    Place(e);
}

// An ending key ends the edit unless the field must be filled first.
void End(Edit& e, std::int16_t code) {
    if (e.mustFill != 0 && e.length != e.width) {
        Refuse(e);
        return;
    }
    e.status = code;
    e.con.SetCursorShape(e.before);
    e.done = true;
}

void Type(Edit& e, std::uint8_t c) {
    if (e.p == e.width) {
        if (e.pasting)
            e.spilled = true;
        else if (e.options.BellWhenFull)
            e.con.Bell();
        return;
    }
    // A field that admits no class ignores typed characters without a bell.
    if ((e.allowed & 0xff) == 0) {
        if (e.pasting) e.spilled = true;
        return;
    }
    if (!FieldAdmits(e.allowed, c)) {
        Refuse(e);
        return;
    }
    const auto at = static_cast<std::size_t>(e.p);
    if (!e.con.InsertLock) {
        e.buffer[at] = static_cast<char>(c);
        // Overwriting inside the text keeps its length; only a character put at its end makes it
        // grow.
        if (e.p == e.length) ++e.length;
        ++e.p;
    } else {
        if (e.length == e.width) {  // a full text takes nothing more in insert mode
            if (e.pasting) e.spilled = true;
            return;
        }
        e.buffer.insert(at, 1, static_cast<char>(c));
        // The insert made the buffer one too long; the cell cut off is a padding blank, because
        // length was still below width.
        e.buffer.resize(static_cast<std::size_t>(e.width));
        ++e.length;
        ++e.p;
    }
    Draw(e);
    Place(e);
}

void Extended(Edit& e, std::uint8_t scan) {
    switch (scan) {
        case ScanDel: DeleteAtCursor(e); break;
        case ScanIns: ShowMode(e); break;  // the keyboard has already toggled the lock
        case ScanLeft: Move(e, e.p > 0 ? e.p - 1 : 0); break;
        case ScanRight: Move(e, e.p < e.length ? e.p + 1 : e.length); break;
        case ScanHome: Move(e, 0); break;
        case ScanEnd: Move(e, e.length); break;
        case ScanCtrlLeft:
            WordLeft(e);
            Place(e);
            break;
        case ScanCtrlRight:
            WordRight(e);
            Place(e);
            break;
        case ScanCtrlEnd: ClearToEnd(e); break;
        default:
            if (e.options.EndOnOtherKey)
                End(e, StatusOfScan(scan));
            else
                Refuse(e);
    }
}

void ControlKey(Edit& e, std::uint8_t ch, bool prefix) {
    switch (ch) {
        case CtrlA: Extended(e, ScanCtrlLeft); break;
        case CtrlC: End(e, StatusPgDn); break;
        case CtrlD: Extended(e, prefix ? ScanEnd : ScanRight); break;
        case CtrlE: End(e, StatusUp); break;
        case CtrlF: Extended(e, ScanCtrlRight); break;
        case CtrlG: DeleteAtCursor(e); break;
        case CtrlH:
        case CtrlBackspace: Backspace(e); break;
        case CtrlM: End(e, StatusEnter); break;
        case CtrlR: End(e, StatusPgUp); break;
        case CtrlS: Extended(e, prefix ? ScanHome : ScanLeft); break;
        case CtrlV:
            e.con.InsertLock = !e.con.InsertLock;
            ShowMode(e);
            break;
        case CtrlX: End(e, StatusDown); break;
        case CtrlY:
            if (prefix)
                ClearToEnd(e);
            else
                Refuse(e);
            break;
        case Escape: End(e, StatusEsc); break;
        default: Refuse(e);  // Tab, Ctrl-Z and the other control codes
    }
}

// A paste is text only: it never moves, deletes or ends anything, however
// many control codes it holds.
void TakePasted(Edit& e, const KeyPress& key) {
    if (key.source == PasteEnd) {
        if (e.spilled && e.options.BellOnReject) e.con.Bell();
        e.spilled = false;
        return;
    }
    e.pasting = true;
    if (key.ch == 0)
        e.spilled = true;
    else
        Type(e, key.ch);
    e.pasting = false;
}

// Edits the buffer's characters in the field that starts at the cursor;
// the buffer's size is the field's width.
std::int16_t FieldEditor(Console& con, std::string& buffer, int& length, int allowed, int mustFill, int colour,
                         const FieldOptions& options) {
    Edit e{con, buffer, length, options};
    e.before = con.GetCursorShape();
    const CellPosition at = con.GetCursorPosition();
    e.row = at.Row;
    e.column = at.Col;
    e.allowed = allowed;
    e.mustFill = mustFill;
    e.attribute = static_cast<std::uint8_t>(colour & 0xff);
    e.width = static_cast<int>(buffer.size());
    e.insertShape = con.IsMonochrome ? kMonoInsert : kColourInsert;
    e.overwriteShape = con.IsMonochrome ? kMonoOverwrite : kColourOverwrite;
    if (e.width == 0) {
        con.SetCursorShape(e.before);
        return StatusAccepted;
    }
    e.p = length;
    Draw(e);
    Place(e);
    ShowMode(e);

    while (!e.done) {
        bool prefix = false;
        KeyPress key = con.WaitKey();
        while (key.ch == CtrlQ && key.source == Typed) {
            prefix = true;
            key = con.WaitKey();
        }
        if (key.source != Typed)
            TakePasted(e, key);
        else if (key.ch == 0)
            Extended(e, key.scan);
        else if (key.ch < 32 || key.ch == 127)
            ControlKey(e, key.ch, prefix);
        else
            Type(e, key.ch);
    }
    return e.status;
}

}  // namespace

// Only the low byte of allowed counts, so -1 acts as 0xff.
bool FieldAdmits(int allowed, std::uint8_t c) { return (allowed & 0xff & ClassOf(c)) != 0; }

FieldEdit EditField(Console& con, const std::string& value, int width, int row, int column, int allowed, int mustFill,
                    int colour) {
    const auto w = static_cast<std::size_t>(width > 0 ? width : 0);
    std::string buffer = value + std::string(w, ' ');
    buffer.resize(w);
    int length = static_cast<int>(value.size() < w ? value.size() : w);
    con.MoveCursor(row, column);
    FieldOptions options;
    options.FillChar = '-';
    options.EndOnOtherKey = true;
    options.BellOnReject = true;
    options.BellWhenFull = true;
    options.NoRetraceWait = true;
    const std::int16_t status = FieldEditor(con, buffer, length, allowed, mustFill, colour, options);
    return {buffer.substr(0, static_cast<std::size_t>(length)), status};
}

std::string EditEntry(Console& con, const std::string& value, const EntryRule& rule, const FieldPlace& place) {
    FieldEdit edit = EditField(con, value, rule.Width, place.Row, place.Column, rule.Allowed, 0, place.Colour);
    con.KeyStatus = edit.Status;
    return std::move(edit.Value);
}

}  // namespace tavo
