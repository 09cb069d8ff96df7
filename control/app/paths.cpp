/*
 * Locates the program's folder and prepares the private base for scratch files. PrivateTempPath
 * picks a parent from the override, the runtime folder or the cache folder, and EnsurePrivateDir
 * creates or checks the subfolder in it. Failure comes back as an empty string, which a caller
 * must test before appending a name.
 */
#include "app/paths.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

QString ProgramFolderOverride;
QString PrivateTempBaseOverride;

QString ProgramFolder() {
    QString dir = ProgramFolderOverride.isEmpty() ? QCoreApplication::applicationDirPath()
                                                  : ProgramFolderOverride;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool EnsurePrivateDir(const std::string& path) {
    if (path.empty())
        return false;
    struct stat st;
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test below.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || mkdir(path.c_str(), 0700) != 0)
            return false;
        // Fills st for the folder just made, since the checks below read it.
        if (lstat(path.c_str(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    // The mask covers the setuid, setgid and sticky bits too, so 02700 is also reset to 0700.
    if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

// A folder that exists already, is a real folder, belongs to the user and is closed to others.
static bool IsPrivateExisting(const std::string& path) {
    struct stat st;
    // Only judges the folder and never changes its mode: 0750 leaves 050 under the mask, so
    // PrivateTempPath turns to the cache folder.
    return !path.empty() && path[0] == '/' && lstat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string PrivateTempPath() {
    std::string base;
    if (!PrivateTempBaseOverride.isEmpty()) {
        base = PrivateTempBaseOverride.toStdString();
    } else {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && IsPrivateExisting(runtime)) {
            base = runtime;
        } else {
            base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                       .toStdString();
            if (base.empty() || base[0] != '/')
                return std::string();
            // The cache folder itself may be missing on a fresh account.
            struct stat st;
            if (lstat(base.c_str(), &st) != 0 && mkdir(base.c_str(), 0700) != 0)
                return std::string();
        }
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string dir = base + "/zantrovelle";
    if (!EnsurePrivateDir(dir))
        return std::string();
    return dir + "/";
}
