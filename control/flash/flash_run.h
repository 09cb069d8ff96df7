// Shared by the flash, the flash backup and the restore.
#pragma once

#include <QString>
#include <functional>
#include <string>

class TForm1;

namespace flash {

// Leaves the parser modes, the FTP progress display and the flash page's timers idle: run on
// every way out of an operation, also after errors, so the next one starts clean.
void EndRun(TForm1& f);

// Opens the box connection with the model fields cleared first, so that only a model read by
// this connection counts. Returns TempDirAndConnect(0)'s result.
bool ConnectToFlashableBox(TForm1& f);

// A command line on the box: sent with a CR, then the prompt awaited (ms 0: without limit).
void Command(TForm1& f, const std::string& line, int ms = 0);

// Where the open dialog hands a file picked for the multiboot page (set by that page).
extern std::function<void(TForm1&, const QString&)> MultibootDropHandler;

} // namespace flash
