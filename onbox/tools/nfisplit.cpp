// nfisplit IMAGE: writes the boot and the root partition of a DM7020 NFI image as the
// JFFS2 data images bootsplit.tmp and rootsplit.tmp in the current folder.
//
// An NFI file is a chain of blocks, each behind its length (32-bit big-endian): the length
// of the rest of the file, then four blocks (an unused one, the second-stage loader, the
// boot partition, the root partition). A partition block is a run of 528-byte NAND pages,
// 512 data bytes and 16 spare bytes each; the data bytes in order are the JFFS2 image.
//
// The layout is checked whole before an output is written: a block length that is not a
// whole number of pages, or a file that ends before the root partition does, is refused.
// Status 0 on success, 1 on any failure, with one line on standard error.
#include "err_text.h"
#include "out.h"
#include "safe_file.h"
#include "sys.h"

using namespace zrt;

namespace {

constexpr u32 kPage = 528;
constexpr u32 kPageData = 512;

struct Block {
    s64 at; // first byte of the block in the file
    u32 len;
};

int fail(const char* text, int err = 0) {
    Out e{2, 0, {}};
    e.put("nfisplit: ");
    e.put(text);
    if (err) {
        e.put(": ");
        e.put(error_text(err));
    }
    e.put_char('\n');
    e.flush();
    return 1;
}

// The length field at byte at; 0 when read, else minus the error (kEIo: the file ends).
int read_len(int fd, s64 at, u32* v) {
    u8 b[4];
    int r = sys_llseek(fd, at, kSeekSet, nullptr);
    if (r == 0)
        r = read_full(fd, b, 4);
    if (r < 0)
        return r;
    if (r != 4)
        return -kEIo;
    *v = (u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | b[3];
    return 0;
}

// The data bytes of the block's pages into a new file of that name.
int split(int in, const Block& b, const char* name, const char* open_error) {
    // A name left in the work folder (a link among them) is replaced, never written through.
    int out = create_new(name, 0666);
    if (out < 0)
        return fail(open_error, -out);
    int r = sys_llseek(in, b.at, kSeekSet, nullptr);
    u8 page[kPage];
    for (u32 left = b.len; r == 0 && left; left -= kPage) {
        int got = read_full(in, page, kPage);
        if (got < 0) {
            r = got;
            break;
        }
        u32 data = static_cast<u32>(got) < kPageData ? static_cast<u32>(got) : kPageData;
        int w = write_whole(out, page, data);
        if (w < 0) {
            sys_close(out);
            return fail(name, -w);
        }
        if (static_cast<u32>(got) < kPage) {
            sys_close(out);
            return fail("the image is truncated");
        }
    }
    int c = sys_close(out);
    if (r < 0)
        return fail("Can't read input image", -r);
    if (c < 0)
        return fail(name, -c);
    return 0;
}

int length_error(int err) {
    return err == -kEIo ? fail("the image is truncated") : fail("Can't read input image", -err);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        err_text("nfisplit: writes the boot and root partitions of a DM7020 NFI image as\n"
                 "bootsplit.tmp and rootsplit.tmp into the current folder.\n"
                 "Usage: nfisplit image\n");
        return 1;
    }
    int in = open_regular(argv[1], kORdOnly);
    if (in < 0)
        return fail("Can't open input image", -in);
    FileStat st;
    int r = sys_fstat(in, &st);
    if (r < 0)
        return fail("Can't read input image", -r);

    // L0 (unused) at 0, then L1 and L2 with their blocks, then the two partitions.
    s64 at = 4;
    for (int skip = 0; skip < 2; ++skip) {
        u32 len;
        if ((r = read_len(in, at, &len)) < 0)
            return length_error(r);
        at += 4 + static_cast<s64>(len);
    }
    Block boot{at + 4, 0};
    if ((r = read_len(in, at, &boot.len)) < 0)
        return length_error(r);
    Block root{boot.at + boot.len + 4, 0};
    if ((r = read_len(in, boot.at + boot.len, &root.len)) < 0)
        return length_error(r);
    if (boot.len % kPage)
        return fail("the boot partition block is no whole number of 528-byte pages");
    if (root.len % kPage)
        return fail("the root partition block is no whole number of 528-byte pages");
    if (root.at + root.len > static_cast<s64>(st.size))
        return fail("the image is truncated");

    if (split(in, boot, "bootsplit.tmp", "Can't open boot output file") ||
        split(in, root, "rootsplit.tmp", "Can't open root output file"))
        return 1;
    return 0;
}
