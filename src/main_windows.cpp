// tavo-config for the Windows console: edits TAVO.CNF in the current
// directory, then starts TAVO.EXE.
#include "platform-windows/device.h"
#include "shell/shell.h"

int main() {
    tavo::App app;
    int status = 0;
    tavo::OpenConsoleDevice(app.Con.Dev, status);
    if (status != 0) return status;
    tavo::MainMenu(app);
    return 127;  // the hand-over did not take place
}
