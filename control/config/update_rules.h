// Window-free rules of the update check: where the version file is, whether its body names
// another version, and how much of it a question shows.
#pragma once

#include <string>

namespace update {

// Address of the version file: the support site's by default; a test (or the build made for
// the simulated box) points it at a server of its own.
std::string VersionFileUrl();
extern std::string VersionFileUrlOverride;

// The body names another version than own: not empty and different in any byte (compared
// whole, without trimming, so a trailing line end counts).
bool IsOtherVersion(const std::string& body, const std::string& own);

// At most this many bytes of the body are shown.
inline constexpr size_t kShownVersionBytes = 40;
// The body as the question shows it: cut to kShownVersionBytes, never inside a UTF-8
// character.
std::string ShownVersion(const std::string& body);

} // namespace update
