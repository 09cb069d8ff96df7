// Window-free rules of the image list's operations: the new name of a rename, which items may
// be the image the box runs, the boot picture and the shell lines that change an image folder.
#pragma once

#include <string>
#include <vector>

namespace mb {

// What a typed new name (after TForm1::CheckString) of the item named oldName amounts to:
// Unusable when it breaks the image-name rule, Taken when another image of the list has it in
// any letter case (as for a new image's name; the old name itself is no other image's), else
// Accepted.
enum class NewName { Accepted, Taken, Unusable };
NewName CheckNewName(const std::vector<std::string>& items, const std::string& oldName,
                     const std::string& newName);

// List positions (0-based) of the items that may be the image the box runs: every item named
// runningName, since only its name is known from the box's /imagename, and item
// runningIndex - 1. None while the box runs its flash image.
std::vector<int> RunningCandidates(const std::vector<std::string>& items,
                                   const std::string& runningName, int runningIndex);

// Shell condition that holds when the image in imageFolder is the one the box runs: its name
// file is the very file the running root shows as /imagename (the survey has mounted the media
// inside the running image at their mount points, so the folder is reachable from there).
std::string RunsFromFolderTest(const std::string& imageFolder);

// A boot picture is an MPEG video still: its first bytes are 00 00 01 B3. A file that cannot
// be read, or is shorter, is none.
bool IsBootPictureFile(const std::string& path);
// Where an image keeps its boot picture: "{img}/root/platform/kernel", the file "bild" in it.
std::string BootPictureFolder(const std::string& imageFolder);
inline constexpr const char* kBootPictureFile = "bild";

// The shell lines of the operations, each name single-quoted.
std::string UnlockTreeLine(const std::string& folder); // chmod -R u+rwX '{folder}'
std::string RemoveTreeLine(const std::string& folder); // rm -rf '{folder}'
std::string MoveLine(const std::string& from, const std::string& to);
std::string MakeFolderLine(const std::string& folder); // mkdir -p '{folder}'

} // namespace mb
