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

// Uploads a file to remote on the box, removing what stands there first: a link planted in
// its place is removed, never written through.
void Upload(TForm1& f, const std::string& local, const std::string& remote);
// Writes the embedded file as localName into the scratch folder, uploads it to remote (as
// Upload) and deletes the local copy again.
void UploadEmbedded(TForm1& f, const char* resource, const std::string& localName,
                    const std::string& remote);

// What the box is doing while its flash tools run, for the message when the box goes away.
inline constexpr const char* kFlashWritingNote =
    "The box was erasing and writing its flash. Leave it switched on: it restarts by itself "
    "when the write ends. If it does not start again, flash the image again.";
inline constexpr const char* kBackupReadingNote =
    "The box was copying its flash for the backup; nothing on the box was changed. Restart the "
    "box if it does not answer, then make the backup again.";
inline constexpr const char* kRestoreSettingsNote =
    "The box was writing the settings part of its flash from the backup; its image part was "
    "not touched. Leave it switched on for a minute, then restart it and restore the backup "
    "again.";
inline constexpr const char* kRestoreImageNote =
    "The box was writing the image part of its flash from the backup. Leave it switched on: it "
    "restarts by itself when the write ends. If it does not start again, restore the backup "
    "again.";

// Where the open dialog hands a file picked for the multiboot page (set by that page).
extern std::function<void(TForm1&, const QString&)> MultibootDropHandler;

} // namespace flash
