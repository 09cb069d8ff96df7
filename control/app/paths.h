// Folders of the program: its own folder (settings file, language files, help pages) and the
// private per-user base of the scratch folder.
#pragma once

#include <QString>
#include <string>

// The program's folder with a trailing '/': the executable's folder unless a test set
// ProgramFolderOverride.
QString ProgramFolder();
extern QString ProgramFolderOverride;

// A folder only the current user can reach, with a trailing '/': "zantrovelle" under
// $XDG_RUNTIME_DIR when that is a private folder of the user, else under the user's cache
// folder. Created with mode 0700 when missing; refused (empty result) when it is a link, is
// not a folder or belongs to someone else. A test may set PrivateTempBaseOverride to use its
// own folder in place of the two candidates.
std::string PrivateTempPath();
extern QString PrivateTempBaseOverride;

// Creates path as a folder with mode 0700 when missing, then checks that it is a real folder
// (not a link) owned by the current user, and tightens its mode to 0700. False when unusable.
bool EnsurePrivateDir(const std::string& path);
