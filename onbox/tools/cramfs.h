// Reading a cramfs image as the box's kernel lays it out: a superblock (at the start, or
// behind 512 bytes of boot-code padding), 12-byte inodes with their names, folders as runs of
// inodes, files and links as a table of block end pointers followed by zlib-compressed
// blocks of 4096 bytes. Both byte orders: the box's images are big-endian, mkfs.cramfs on a
// PC writes little-endian ones unless told otherwise.
//
// Nothing here trusts the image: check_image() proves every offset before extraction, and
// the readers check their own bounds again.
#pragma once

#include "types.h"

namespace zcram {

using zrt::u32;
using zrt::u64;
using zrt::u8;

constexpr u32 kBlockSize = 4096;
constexpr u32 kNameMax = 252; // 6 bits of 4-byte units

struct Image {
    const u8* data; // the file from its first byte
    u32 size;       // bytes of the file system, counted from data
    u32 super_at;   // 0, or 512 behind the padding
    u32 flags;
    bool big_endian;
};

struct Inode {
    u32 mode;
    u32 uid;
    u32 gid;
    u32 size;   // bytes of data; a folder's entries; a device's number
    u32 offset; // bytes from the image start: a folder's entries, a file's block pointers
};

struct Entry {
    Inode inode;
    char name[kNameMax + 1];
};

// Entries of one folder, in image order.
struct DirReader {
    const Image* img;
    u32 at;
    u32 end;

    DirReader(const Image& image, const Inode& dir);
    // The next entry; false at the end, or with *error set when the entry lies outside.
    bool next(Entry* e, const char** error);
};

// Finds the superblock in the file's n bytes; null, or why this is no usable cramfs.
const char* open_image(const u8* data, u64 n, Image* img);

Inode root_inode(const Image& img);

// Everything extraction relies on, before anything is written: the CRC where the superblock
// carries one; every inode, name and block pointer inside the image; names that are not
// empty, ".", ".." and hold no "/"; known file types; links of a usable length; a folder's
// entries lying behind those of the folder that holds it, as mkfs.cramfs writes them (so
// they cannot form a loop), and no more entries in all than the image has room for; paths
// below the target folder no longer than path_room bytes. Null when the image passes, else
// the reason.
const char* check_image(const Image& img, u32 path_room);

// Block i of a file or link into out (kBlockSize bytes of room); *len is its length. Null,
// or why the block cannot be read.
const char* read_block(const Image& img, const Inode& file, u32 i, u8* out, u32* len);

inline u32 block_count(const Inode& file) {
    return (file.size + kBlockSize - 1) / kBlockSize;
}

} // namespace zcram
