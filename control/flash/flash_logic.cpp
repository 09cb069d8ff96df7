/*
 * Decides what a file is from its head and size, keeps the recent list, builds display texts and
 * sorts er's lines into kinds. ClassifyFile gets the head from ReadHead and leaves the decision to
 * ClassifyHead; CheckFlashBackupMembers uses the same signature test through HasCramfsSignature.
 * File problems come back as result values, not as exceptions.
 */
#include "flash_logic.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace flash {

namespace {

// A 16-byte piece taken as text up to its first zero byte.
std::string PieceText(const std::string& head, size_t offset) {
    std::string piece;
    // A short head ends the piece just as a zero byte does: offset 16 in a 20-byte head gives at
    // most 4 characters.
    for (size_t i = offset; i < offset + 16 && i < head.size(); ++i) {
        if (head[i] == '\0')
            break;
        piece += head[i];
    }
    return piece;
}

bool Contains(const std::string& s, const char* what) {
    return s.find(what) != std::string::npos;
}

bool ReadHead(const std::string& path, std::string& head, int64_t& size) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    char buf[32] = {};
    f.read(buf, sizeof buf);
    head.assign(buf, sizeof buf); // bytes not read stay zero
    // Reading a file shorter than 32 bytes sets the fail bit; unless it is cleared, the seek fails
    // and tellg returns -1, so the file would count as unreadable.
    f.clear();
    f.seekg(0, std::ios::end);
    size = int64_t(f.tellg());
    return size >= 0;
}

} // namespace

DropKind ClassifyHead(const std::string& head, int64_t size) {
    // The signature fills all 16 bytes, so this is an exact match of the piece. A size of 6291456
    // is still a FlashImage, 6291457 is TooLarge.
    if (PieceText(head, 16) == kCramfsSignature)
        return size > kMaxImageSize ? DropKind::TooLarge : DropKind::FlashImage;
    const std::string first = PieceText(head, 0);
    if (first == kFlashBackupMagic)
        return DropKind::FlashBackup;
    if (Contains(first, kImageBackupMark))
        return DropKind::ImageBackup;
    return DropKind::Unknown;
}

DropKind ClassifyFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return DropKind::Unknown;
    std::string head;
    int64_t size = 0;
    if (!ReadHead(path, head, size))
        return DropKind::Unknown;
    return ClassifyHead(head, size);
}

bool HasCramfsSignature(const std::string& path) {
    std::string head;
    int64_t size = 0;
    return ReadHead(path, head, size) && PieceText(head, 16) == kCramfsSignature;
}

bool RecentList::Add(const std::string& path) {
    // Paths are compared as the file system does: exactly.
    for (const auto& p : paths)
        if (p == path)
            return false;
    // Makes room before the insert: with 8 paths the one at index 7 goes, 7 stay, and the new one
    // brings the list back to 8.
    if (int(paths.size()) >= kRecentMax) {
        paths.erase(paths.begin() + (kRecentMax - 1), paths.end());
    }
    paths.insert(paths.begin(), path);
    return true;
}

bool RecentList::RemoveAt(int index) {
    if (index < 0 || index >= int(paths.size()))
        return false;
    paths.erase(paths.begin() + index);
    return true;
}

std::string RecentList::Name(int index) const {
    // A position out of range, negative ones included, makes at() throw std::out_of_range.
    return BaseName(paths.at(size_t(index)));
}

int RecentList::IndexOfName(const std::string& name) const {
    // Files from different folders can share a name; the newest of them is found.
    for (int i = 0; i < Size(); ++i)
        if (Name(i) == name)
            return i;
    return -1;
}

std::string BaseName(const std::string& path) {
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FolderOf(const std::string& path) {
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string PercentLabel(int n, int verifyErrors) {
    return std::to_string(n) + "% (" + std::to_string(verifyErrors) + ")";
}

std::string ElapsedText(int seconds, const std::string& t37, const std::string& t38,
                        const std::string& t39) {
    // 125 seconds give 2 minutes and 5 seconds.
    return t37 + " " + std::to_string(seconds / 60) + " " + t38 + " " +
           std::to_string(seconds % 60) + " " + t39;
}

std::string VerifyErrorsPart(int count, const std::string& t44) {
    if (count <= 0)
        return {};
    return "(" + std::to_string(count) + " " + t44 + ")";
}

bool ModelMayBeFlashed(const std::string& modelPrefix) {
    // The blank at the end is part of the comparison: "DM500" without it is refused.
    return modelPrefix == "DM7000 " || modelPrefix == "DM500 " || modelPrefix == "DM5620 ";
}

ErLine ClassifyErLine(const std::string& line) {
    // The "***" lines are settled first, so none of them can pass for an end line, and Fatal is
    // what remains after the two kinds er survives.
    if (Contains(line, "***")) {
        if (Contains(line, "*** Wr"))
            return ErLine::Verify;
        if (Contains(line, "ERASE FAILURE"))
            return ErLine::EraseFailure;
        return ErLine::Fatal;
    }
    if (Contains(line, "REBOOT"))
        return ErLine::Reboot;
    // Both parts must stand on the same line; "Wr 100 %" alone is Other.
    if (Contains(line, "Wr 100 %") && Contains(line, "FINISHED OK!"))
        return ErLine::WriteFinished;
    if (Contains(line, "Er 100 %"))
        return ErLine::EraseDone;
    return ErLine::Other;
}

FlashBackupCheck CheckFlashBackupMembers(const std::string& dir) {
    namespace fs = std::filesystem;
    FlashBackupCheck r;
    std::error_code ec;
    const std::string cimg = dir + "/cimg";
    const std::string jimg = dir + "/jimg";
    if (!fs::is_regular_file(jimg, ec)) {
        r.problem = "The backup holds no settings partition (jimg).";
        return r;
    }
    if (!fs::is_regular_file(cimg, ec)) {
        r.problem = "The backup holds no image partition (cimg).";
        return r;
    }
    const auto jsize = fs::file_size(jimg, ec);
    // The error code has to be tested as well: on failure file_size returns the largest unsigned
    // value, which becomes -1 in the cast and would pass the size limit.
    if (ec || int64_t(jsize) > kJffsSize) {
        r.problem = "The settings partition of the backup (jimg) is larger than " +
                    std::to_string(kJffsSize) + " bytes.";
        return r;
    }
    const auto csize = fs::file_size(cimg, ec);
    if (ec || int64_t(csize) > kMaxImageSize) {
        r.problem = "The image partition of the backup (cimg) is larger than " +
                    std::to_string(kMaxImageSize) + " bytes.";
        return r;
    }
    if (!HasCramfsSignature(cimg)) {
        r.problem = "The image partition of the backup (cimg) is not a cramfs image.";
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace flash
