// Steps the multiboot operations share: shell lines, fetched box files, probes whose failures
// are dropped, and the flash file system mounted around a piece of work.
#pragma once

#include "connection/box_wait.h"

#include <functional>
#include <string>
#include <vector>

class TForm1;

namespace mb {

// Whether the shell condition holds on the box (its status is read back through a file).
bool ShellSucceeds(TForm1& f, const std::string& condition);

// Processes events for about ms milliseconds: the fixed pauses between some box steps.
void Pause(int ms);

// Runs body with the box's flash file system mounted at /tmp/jf, and unmounts it on every way
// out while the box still answers (errors included; the error goes on to the caller).
void WithFlashMounted(TForm1& f, const std::function<void()>& body);

// Runs work in a box connection of its own (opened, then closed on every way out). Its
// failures are dropped (the box keeps what it had), but a box that went away or stopped
// answering is told to the user.
void InOwnConnection(TForm1& f, const std::function<void()>& work);

// The one-line wait window with language text n, shown at once; and closed again (when shown).
void ShowSimpleWait(TForm1& f, int text);
void CloseSimpleWait();

// Writes text into the scratch file localName (replacing it) and returns its path.
std::string WriteScratch(TForm1& f, const std::string& localName, const std::string& text);

// Replaces the flash file target by the scratch file localName (mode 755) without ever leaving
// it missing, cut short or not executable: the new content goes to the box's /tmp, then is
// copied beside the target and renamed over it. Throws when the flash cannot take the copy
// (the old file stays).
void ReplaceFlashFile(TForm1& f, const std::string& localName, const std::string& target);

} // namespace mb
