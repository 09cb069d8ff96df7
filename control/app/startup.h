// Creation of the program's windows in their fixed order.
#pragma once

// Creates the main window (which shows itself and runs its start-up), then the first-run
// language window and the auxiliary windows. Returns false when start-up failed and the
// program must end before the message loop.
bool CreateWindows();
// Deletes what CreateWindows made (the main window owns the others).
void DestroyWindows();
