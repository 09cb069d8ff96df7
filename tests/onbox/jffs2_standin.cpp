// jffs2_standin IMAGE FOLDER: lays the tree of a JFFS2 image into FOLDER (folders, files,
// links and fifos with their modes and owners). The test stand-in for "mount -t jffs2": the
// machines that run the tests have no MTD, so the unpack script's mount of a JFFS2 partition
// becomes this extraction. Reads both byte orders and the compressions mkfs.jffs2 writes
// when told to use zlib only (none, zero, zlib). Statically linked: it runs in the test's
// chroot.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr uint16_t kMagic = 0x1985;
constexpr uint16_t kDirent = 0xE001;
constexpr uint16_t kInode = 0xE002;

// Reads numbers in the image's byte order. Nothing here checks bounds: the caller must know that
// the bytes at the offset exist, and the image must outlive the reader.
struct Reader {
    const std::vector<uint8_t>& b;
    bool big;
    uint32_t u32(size_t at) const {
        if (big)
            return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) |
                   (uint32_t(b[at + 2]) << 8) | b[at + 3];
        return (uint32_t(b[at + 3]) << 24) | (uint32_t(b[at + 2]) << 16) |
               (uint32_t(b[at + 1]) << 8) | b[at];
    }
    uint16_t u16(size_t at) const {
        return big ? uint16_t((b[at] << 8) | b[at + 1]) : uint16_t((b[at + 1] << 8) | b[at]);
    }
};

struct Fragment {
    uint32_t version, offset;
    std::vector<uint8_t> data;
};

// Mode, owner and size come from the node with the highest version. Fragments of all versions are
// kept, since an old one may still hold bytes that no newer one replaced.
struct File {
    uint32_t version = 0, mode = 0, uid = 0, gid = 0, size = 0;
    std::vector<Fragment> fragments;
};

struct Dirent {
    uint32_t version, ino;
};

std::map<uint32_t, File> g_files;
std::map<uint32_t, std::map<std::string, Dirent>> g_dirs; // parent -> name -> latest

// Returns false so that parse and build can report and give up in one statement.
bool fail(const char* what) {
    std::fprintf(stderr, "jffs2_standin: %s\n", what);
    return false;
}

bool parse(const std::vector<uint8_t>& img) {
    if (img.size() < 2)
        return fail("image too short");
    // A big-endian image starts with 19 85. Any other start is read as little-endian, where the
    // same magic is stored as 85 19.
    Reader r{img, img[0] == 0x19 && img[1] == 0x85};
    for (size_t at = 0; at + 12 <= img.size();) {
        if (r.u16(at) != kMagic) {
            // Space between nodes, such as erased flash, is searched in steps of 4, the alignment
            // of nodes.
            at += 4;
            continue;
        }
        uint16_t type = r.u16(at + 2);
        uint32_t len = r.u32(at + 4);
        // A length under 12 would not even cover the header, and 0 would keep the loop in place.
        // Subtracting at from the size avoids a sum that could wrap.
        if (len < 12 || len > img.size() - at)
            return fail("node outside the image");
        // Nodes of other types match neither branch and are stepped over by their length.
        if (type == kDirent && len >= 40) {
            uint32_t pino = r.u32(at + 12), version = r.u32(at + 16), ino = r.u32(at + 20);
            uint8_t nsize = img[at + 28];
            if (40u + nsize > len)
                return fail("bad directory entry");
            std::string name(reinterpret_cast<const char*>(&img[at + 40]), nsize);
            auto& slot = g_dirs[pino][name];
            // Nodes may lie in any order, so the version decides; between equals the later one in
            // the image wins. A removal (ino 0) is stored like any entry, so that it hides older
            // ones.
            if (version >= slot.version)
                slot = {version, ino};
        } else if (type == kInode && len >= 68) {
            uint32_t ino = r.u32(at + 12), version = r.u32(at + 16);
            uint32_t offset = r.u32(at + 44), csize = r.u32(at + 48), dsize = r.u32(at + 52);
            uint8_t compr = img[at + 56];
            if (68u + csize > len)
                return fail("bad inode node");
            File& f = g_files[ino];
            if (version >= f.version) {
                f.version = version;
                f.mode = r.u32(at + 20);
                f.uid = r.u16(at + 24);
                f.gid = r.u16(at + 26);
                // Can be smaller than what the fragments cover, when the file was cut; content
                // leaves out the rest.
                f.size = r.u32(at + 28);
            }
            // The buffer starts as dsize zeros, which is already the result for the zero
            // compression below.
            Fragment frag{version, offset, std::vector<uint8_t>(dsize)};
            const uint8_t* src = &img[at + 68];
            if (compr == 0) { // none
                if (csize != dsize)
                    return fail("stored node of two lengths");
                std::memcpy(frag.data.data(), src, dsize);
            } else if (compr == 1) { // zero
            } else if (compr == 6) { // zlib
                uLongf out = dsize;
                // out goes in as the room and comes back as the length written, so a short result
                // is refused as well.
                if (uncompress(frag.data.data(), &out, src, csize) != Z_OK || out != dsize)
                    return fail("zlib node does not decompress");
            } else {
                return fail("compression other than none, zero and zlib");
            }
            f.fragments.push_back(std::move(frag));
        }
        // Nodes start on 4-byte boundaries: a length of 41 moves on by 44.
        at += (len + 3) & ~3u;
    }
    return true;
}

std::vector<uint8_t> content(const File& f) {
    // Starts as zeros, so ranges that no fragment covers read as holes.
    std::vector<uint8_t> out(f.size);
    std::vector<Fragment> frags = f.fragments;
    // Oldest first, so that where fragments overlap the newer bytes are written last and stay.
    std::sort(frags.begin(), frags.end(),
              [](const Fragment& a, const Fragment& b) { return a.version < b.version; });
    for (const Fragment& fr : frags)
        for (size_t i = 0; i < fr.data.size() && fr.offset + i < out.size(); ++i)
            out[fr.offset + i] = fr.data[i];
    return out;
}

bool build(uint32_t dir, const std::string& path) {
    // The recursive call may add entries to g_dirs while this loop runs. That is allowed because
    // std::map does not move its elements; a hash map of another kind could break the loop.
    for (const auto& [name, d] : g_dirs[dir]) {
        if (d.ino == 0) // removed
            continue;
        // A slash or ".." would place the entry outside its folder.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return fail("bad name");
        // An inode with no node in the image gets a default File of mode 0, which matches no type
        // below and ends in failure.
        const File& f = g_files[d.ino];
        std::string p = path + "/" + name;
        std::vector<uint8_t> data = content(f);
        if (S_ISDIR(f.mode)) {
            // Made with 0700 so its entries can be created. Its own mode, perhaps without write
            // permission, is set only after they are done.
            if (mkdir(p.c_str(), 0700) != 0 || !build(d.ino, p))
                return fail("cannot make a folder");
        } else if (S_ISLNK(f.mode)) {
            // A link keeps its target as its file data.
            std::string target(data.begin(), data.end());
            if (symlink(target.c_str(), p.c_str()) != 0)
                return fail("cannot make a link");
        } else if (S_ISREG(f.mode)) {
            int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size()))
                return fail("cannot write a file");
            close(fd);
        } else if (S_ISFIFO(f.mode)) {
            if (mkfifo(p.c_str(), 0600) != 0)
                return fail("cannot make a fifo");
        } else {
            return fail("an entry of a type this stand-in does not make");
        }
        // Owner before mode, since changing the owner can clear the set-user-ID and set-group-ID
        // bits.
        lchown(p.c_str(), f.uid, f.gid);
        // chmod follows links and would change the target instead.
        if (!S_ISLNK(f.mode))
            chmod(p.c_str(), f.mode & 07777);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The comma drops fail's false and returns the exit code: 2 for wrong usage, 1 for other
    // failures.
    if (argc != 3)
        return fail("usage: jffs2_standin IMAGE FOLDER"), 2;
    FILE* in = std::fopen(argv[1], "rb");
    if (!in)
        return fail("cannot open the image"), 1;
    std::vector<uint8_t> img;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        img.insert(img.end(), buf, buf + n);
    std::fclose(in);
    // Building starts at inode 1, the root of a JFFS2 tree, and only once the whole image has been
    // read without error.
    return parse(img) && build(1, argv[2]) ? 0 : 1;
}
