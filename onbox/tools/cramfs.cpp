/*
 * Reads a cramfs image of either byte order straight from memory, checking offsets against the
 * image size before following them. open_image has to succeed first: it finds the superblock and
 * fills the Image that the other functions rely on. check_image then walks the tree from the root
 * inode, while DirReader and read_block give out folder entries and file contents. Errors travel
 * as text, with null for success. Offsets count from the start of the buffer, even when the
 * superblock lies behind a 512-byte pad.
 */
#include "cramfs.h"

#include "crc32.h"
#include "inflate.h"
#include "str.h"
#include "sys.h"
#include "tree.h"

namespace zcram {

namespace {

constexpr u32 kMagic = 0x28cd3d45;
// The 64 bytes before the root inode plus the inode's own 12.
constexpr u32 kSuperSize = 76;
constexpr u32 kInodeSize = 12;
constexpr u32 kPadSize = 512;
constexpr u32 kCrcAt = 32;       // in the superblock
constexpr u32 kRootAt = 64;      // the root inode, in the superblock
constexpr u32 kFlagFsidV2 = 0x1; // the superblock carries a CRC
// Flags the box's kernel knows and that change nothing for a reader that follows offsets.
constexpr u32 kFlagsKnown = 0xff | 0x100 | 0x200 | 0x400;
// A compressed block larger than this cannot come from 4096 bytes (the kernel's limit).
constexpr u32 kMaxCompressed = kBlockSize + kBlockSize / 2;
// Bounds the recursion of Checker::folder; the root counts as depth 0.
constexpr u32 kMaxDepth = 64;

// Does no bounds check, so the caller must know that four bytes at this offset exist. Building the
// value from bytes makes it independent of the host's byte order and alignment.
u32 word(const Image& img, u32 at) {
    const u8* p = img.data + at;
    if (img.big_endian)
        return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
    return (u32(p[3]) << 24) | (u32(p[2]) << 16) | (u32(p[1]) << 8) | p[0];
}

// The three words of an inode; the compiler of each byte order packs the bit fields
// mode:16 uid:16, size:24 gid:8, namelen:6 offset:26 from the other end of the word.
void decode(const Image& img, u32 at, Inode* in, u32* name_len) {
    u32 w0 = word(img, at);
    u32 w1 = word(img, at + 4);
    u32 w2 = word(img, at + 8);
    // Name length and offset are stored in units of 4 bytes. A big-endian third word of 0x0C000020
    // gives a name field of 3 * 4 = 12 bytes and an offset of 0x20 * 4 = 128.
    if (img.big_endian) {
        in->mode = w0 >> 16;
        in->uid = w0 & 0xffff;
        in->size = w1 >> 8;
        in->gid = w1 & 0xff;
        *name_len = (w2 >> 26) * 4;
        in->offset = (w2 & 0x3ffffff) * 4;
    } else {
        in->mode = w0 & 0xffff;
        in->uid = w0 >> 16;
        in->size = w1 & 0xffffff;
        in->gid = w1 >> 24;
        *name_len = (w2 & 0x3f) * 4;
        in->offset = (w2 >> 6) * 4;
    }
}

// Subtracts instead of adding, because at + len could wrap around. The first test keeps the
// subtraction from going below zero.
bool inside(const Image& img, u32 at, u32 len) {
    return at <= img.size && len <= img.size - at;
}

u32 kind(const Inode& in) {
    return in.mode & zrt::kSIfMt;
}

// Walks the tree and keeps the text of the failure that ended it; error stays null as long as
// nothing is wrong.
struct Checker {
    const Image& img;
    u32 path_room;
    u32 entries_left; // an entry takes at least 12 bytes of the image
    const char* error;

    bool fail(const char* why) {
        error = why;
        return false;
    }

    // File data is a table of n block end offsets followed by the blocks, back to back. With
    // offset 1000 and two blocks the first one starts at 1008, and each end is the start of the
    // next.
    bool data(const Inode& in) {
        u32 n = block_count(in);
        if (n == 0)
            return true;
        if (in.offset < img.super_at + kSuperSize || !inside(img, in.offset, n * 4))
            return fail("block pointers outside the image");
        u32 start = in.offset + n * 4;
        for (u32 i = 0; i < n; ++i) {
            u32 end = word(img, in.offset + i * 4);
            // The order test comes first, so that end - start cannot wrap. Equal values pass: they
            // mark a hole.
            if (end < start || end > img.size || end - start > kMaxCompressed)
                return fail("a data block outside the image");
            start = end;
        }
        return true;
    }

    // room is the path length still available below this folder. Each name takes its length plus
    // one: with room 10, a folder "bin" leaves 6 for its own entries.
    bool folder(const Inode& dir, u32 depth, u32 room) {
        if (depth > kMaxDepth)
            return fail("folders nested too deep");
        if (dir.size == 0)
            return true;
        // The offset has 28 bits after scaling and the size 24, so their sum fits in 32 bits.
        if (dir.offset < img.super_at + kSuperSize || !inside(img, dir.offset, dir.size))
            return fail("folder entries outside the image");
        DirReader r(img, dir);
        Entry e;
        while (r.next(&e, &error)) {
            // The budget is shared by the whole walk, so folders that point at the same entries
            // cannot multiply the work without limit.
            if (entries_left-- == 0)
                return fail("more entries than the image can hold");
            if (!zrt::entry_name_ok(e.name))
                return fail("an entry name that is empty, \".\" or \"..\" or holds \"/\"");
            u32 len = zrt::str_len(e.name) + 1;
            if (len > room)
                return fail("a path too long to extract");
            const Inode& in = e.inode;
            switch (kind(in)) {
            case zrt::kSIfDir:
                // Entries of a folder lie behind those of its parent: no loops.
                if (in.size && in.offset < dir.offset + dir.size)
                    return fail("folder entries out of order");
                if (!folder(in, depth + 1, room - len))
                    return false;
                break;
            case zrt::kSIfLnk:
                if (in.size == 0 || in.size >= zrt::kPathMax)
                    return fail("a link target of impossible length");
                if (!data(in))
                    return false;
                break;
            case zrt::kSIfReg:
                if (!data(in))
                    return false;
                break;
            // Device nodes, FIFOs and sockets have no data blocks here, so their offset is not
            // looked at.
            case zrt::kSIfChr:
            case zrt::kSIfBlk:
            case zrt::kSIfIfo:
            case zrt::kSIfSock:
                break;
            default:
                return fail("an entry of unknown type");
            }
        }
        // next returns false at the end of the folder as well as on a fault; error tells the two
        // apart.
        return error == nullptr;
    }
};

// The checksum runs from the superblock to the end of the image, with its own field counted as
// four zero bytes. A pad before the superblock is left out.
u32 image_crc(const Image& img) {
    const u8 zero[4] = {0, 0, 0, 0};
    u32 field = img.super_at + kCrcAt;
    u32 c = zrt::crc32(0, img.data + img.super_at, field - img.super_at);
    c = zrt::crc32(c, zero, 4);
    return zrt::crc32(c, img.data + field + 4, img.size - field - 4);
}

} // namespace

DirReader::DirReader(const Image& image, const Inode& dir)
    : img(&image), at(dir.offset), end(dir.size ? dir.offset + dir.size : dir.offset) {}

// Writes *error only on a fault, so the caller must set it to null beforehand to recognise a
// normal end.
bool DirReader::next(Entry* e, const char** error) {
    if (at >= end)
        return false;
    u32 name_len = 0;
    if (!inside(*img, at, kInodeSize) || end - at < kInodeSize) {
        *error = "a folder entry outside the image";
        return false;
    }
    decode(*img, at, &e->inode, &name_len);
    if (name_len > end - at - kInodeSize || !inside(*img, at + kInodeSize, name_len)) {
        *error = "a folder entry outside the image";
        return false;
    }
    const u8* name = img->data + at + kInodeSize;
    u32 n = 0;
    // Names are padded with NUL bytes to a multiple of 4, and one that fills its field has no NUL
    // at all. The field holds at most 63 * 4 = 252 bytes, so the copy needs up to 253 with its
    // terminator.
    while (n < name_len && name[n])
        ++n;
    zrt::mem_copy(e->name, name, n);
    e->name[n] = 0;
    // Steps over the padded length, not n: "hello" occupies 8 bytes, so the next inode is 20 bytes
    // further on.
    at += kInodeSize + name_len;
    return true;
}

const char* open_image(const u8* data, u64 n, Image* img) {
    const char kSignature[] = "Compressed ROMFS";
    const u32 places[2] = {0, kPadSize};
    for (u32 at : places) {
        // Guarantees that the whole superblock is readable, which the unchecked word calls below
        // depend on.
        if (n < at + kSuperSize)
            break;
        Image probe{data, 0, at, 0, false};
        // The magic number decides the byte order: little-endian is tried first, then big-endian,
        // then the next place.
        if (word(probe, at) != kMagic) {
            probe.big_endian = true;
            if (word(probe, at) != kMagic)
                continue;
        }
        if (zrt::mem_diff(data + at + 16, kSignature, 16) != 16)
            return "no cramfs signature";
        probe.size = word(probe, at + 4);
        probe.flags = word(probe, at + 8);
        if (probe.size < at + kSuperSize || probe.size > n)
            return "the image is shorter than its superblock says";
        if (probe.flags & ~kFlagsKnown)
            return "a cramfs of a format this tool does not know";
        // The root inode lies within the superblock, so it can be decoded before the tree is
        // checked. *img is written only after this last test.
        if (kind(root_inode(probe)) != zrt::kSIfDir)
            return "the root is no folder";
        *img = probe;
        return nullptr;
    }
    return "not a cramfs image";
}

Inode root_inode(const Image& img) {
    Inode in;
    u32 name_len;
    decode(img, img.super_at + kRootAt, &in, &name_len);
    return in;
}

const char* check_image(const Image& img, u32 path_room) {
    // Images without the flag carry no checksum to compare and get the structure check alone.
    if ((img.flags & kFlagFsidV2) && image_crc(img) != word(img, img.super_at + kCrcAt))
        return "CRC mismatch";
    Checker c{img, path_room, img.size / kInodeSize, nullptr};
    // The result can be ignored because the checker's error field carries the same outcome.
    c.folder(root_inode(img), 0, path_room);
    return c.error;
}

// Checks its own offsets again, so it does not depend on check_image. The buffer must hold
// kBlockSize bytes even for a short last block, since the inflater may fill that much.
const char* read_block(const Image& img, const Inode& file, u32 i, u8* out, u32* len) {
    u32 n = block_count(file);
    if (i >= n || !inside(img, file.offset, n * 4))
        return "block pointers outside the image";
    // Block 0 starts right behind the pointer table; a later block starts where the one before it
    // ends.
    u32 start = i ? word(img, file.offset + (i - 1) * 4) : file.offset + n * 4;
    u32 end = word(img, file.offset + i * 4);
    if (end < start || end > img.size || end - start > kMaxCompressed)
        return "a data block outside the image";
    // For a file of 10000 bytes, block 2 has 10000 - 8192 = 1808 bytes left, while blocks 0 and 1
    // are capped at 4096.
    u32 want = file.size - i * kBlockSize;
    if (want > kBlockSize)
        want = kBlockSize;
    if (end == start) { // a hole
        zrt::mem_set(out, 0, want);
        *len = want;
        return nullptr;
    }
    u32 got = 0;
    zrt::InflateStatus s = zrt::inflate_zlib(img.data + start, end - start, out, kBlockSize, &got);
    if (s == zrt::kInflateTruncated)
        return "a data block is cut short";
    if (s != zrt::kInflateOk)
        return "a data block does not decompress";
    // A block that inflates cleanly to another length would shift the rest of the file, so the
    // length must match exactly.
    if (got != want)
        return "a data block of the wrong length";
    *len = got;
    return nullptr;
}

} // namespace zcram
