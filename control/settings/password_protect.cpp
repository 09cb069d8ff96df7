/*
 * Turns a password into one line of printable text and back, with a key that lives in a file of
 * its own. Protect reads the key through ReadKey and, when that fails, has CreateKey write a new
 * one, then encrypts under a random nonce. Unprotect takes the same steps backwards but creates no
 * key: without the old one the line can't be opened. Both ask KeyFilePath on each call, so a
 * changed KeyFileOverride takes effect at once.
 */
#include "settings/password_protect.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/paths.h"

namespace password_protect {

QString KeyFileOverride;

namespace {

void InitSodium() {
    // sodium_init gives 1 when the library is already initialised, so repeated calls pass and just
    // a negative result is an error.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

// Reads the key; false when the file is missing, a link, someone else's or not a key.
bool ReadKey(const std::string& path, unsigned char key[crypto_secretbox_KEYBYTES]) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // The checks look at the open descriptor, not at the path, so they hold for the very file that
    // is read below even if the path is renamed meanwhile.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              st.st_size == crypto_secretbox_KEYBYTES;
    if (ok) {
        if ((st.st_mode & 077) != 0)
            fchmod(fd, 0600);
        size_t got = 0;
        // A read may deliver fewer bytes than asked for. The loop goes on until the key is full;
        // end of file (0) or an error other than EINTR makes the result false, and key may then be
        // partly filled.
        while (ok && got < crypto_secretbox_KEYBYTES) {
            const ssize_t r = read(fd, key + got, crypto_secretbox_KEYBYTES - got);
            if (r < 0 && errno == EINTR)
                continue;
            ok = r > 0;
            if (ok)
                got += static_cast<size_t>(r);
        }
    }
    close(fd);
    return ok;
}

// Writes a fresh key: a new 0600 file renamed over the old one.
void CreateKey(const std::string& path, unsigned char key[crypto_secretbox_KEYBYTES]) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // The data folder itself may be missing on a fresh account; the key's own folder
        // is private.
        const std::string dir = path.substr(0, slash);
        // This makes the parent of the key's folder: for /a/b/settings.key dir is /a/b and mkpath
        // gets /a. The folder b itself is left to EnsurePrivateDir.
        QDir().mkpath(QFileInfo(QString::fromStdString(dir)).path());
        if (!EnsurePrivateDir(dir))
            throw std::runtime_error(dir + ": not a private folder of this user");
    }
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    const bool ok =
        write(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES && fsync(fd) == 0;
    // Kept before close, which may overwrite errno.
    const int err = errno;
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = ok ? errno : err;
        unlink(tmp.c_str());
        throw std::runtime_error(path + ": " + std::strerror(e));
    }
}

} // namespace

std::string KeyFilePath() {
    if (!KeyFileOverride.isEmpty())
        return KeyFileOverride.toStdString();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (data + "/zantrovelle/settings.key").toStdString();
}

std::string Protect(const std::string& password) {
    InitSodium();
    const std::string path = KeyFilePath();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ReadKey(path, key))
        CreateKey(path, key);
    // Layout: nonce, then MAC, then ciphertext as long as the password. With 24 and 16 bytes in
    // front, 8 characters give 48 bytes, which become 64 base64 characters.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   password.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                          box.data(), key);
    sodium_memzero(key, sizeof key);
    std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing NUL, so the string is cut back to its text.
    b64.resize(std::strlen(b64.c_str()));
    return kPrefix + b64;
}

Stored Unprotect(const std::string& line, std::string& password) {
    password.clear();
    const std::string prefix = kPrefix;
    if (line.compare(0, prefix.size(), prefix) != 0) {
        password = line;
        return Stored::Clear;
    }
    InitSodium();
    const std::string b64 = line.substr(prefix.size());
    std::vector<unsigned char> box(b64.size());
    size_t len = 0;
    // Without an end pointer, characters left over after the base64 make the decoding fail. The
    // minimum length keeps the subtractions below from wrapping around; an empty password has
    // exactly that length.
    if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return Stored::Damaged;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ReadKey(KeyFilePath(), key))
        return Stored::Damaged;
    std::string clear(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    const int r = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                             box.data() + crypto_secretbox_NONCEBYTES,
                                             len - crypto_secretbox_NONCEBYTES, box.data(), key);
    sodium_memzero(key, sizeof key);
    if (r != 0)
        return Stored::Damaged;
    // Handed over after the MAC has been verified, so a failed line leaves password empty.
    password = std::move(clear);
    return Stored::Protected;
}

} // namespace password_protect
