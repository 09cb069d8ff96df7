// Protection of the stored box password for the current user: libsodium secretbox under a
// per-user key kept in a 0600 file in the user's data folder, created on first use. The stored
// form is "zt1:" followed by base64 of nonce and box.
#pragma once

#include <QString>
#include <string>

namespace password_protect {

inline constexpr const char* kPrefix = "zt1:";

// Key file: {user data folder}/zantrovelle/settings.key unless a test set KeyFileOverride.
std::string KeyFilePath();
extern QString KeyFileOverride;

// The protected form of a password. Creates the key file when missing (or unusable). Throws
// std::runtime_error when no key can be had.
std::string Protect(const std::string& password);

enum class Stored {
    Clear,     // no prefix: a password of an earlier version, kept in the clear
    Protected, // decrypted with the user's key
    Damaged,   // prefixed but not decryptable (other user, lost key, altered line)
};
// Reads a stored line into password (empty when Damaged).
Stored Unprotect(const std::string& line, std::string& password);

} // namespace password_protect
