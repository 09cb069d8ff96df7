// unc FOLDER IMAGE: extracts the cramfs file system at the start of IMAGE into the new
// folder FOLDER: files, folders, symbolic links, device nodes, fifos and sockets with their
// modes and, where the file system and the user allow, their owners.
//
// The image is checked whole before anything is written (cramfs.h), every name is created
// anew (a link in the image becomes a link and is never followed), and an extraction that
// fails half-way removes FOLDER again: the result is the whole tree or nothing. Errors go to
// standard error as one line each; the status is 0 on success and 1 on any failure.
#include "cramfs.h"
#include "err_text.h"
#include "out.h"
#include "safe_file.h"
#include "str.h"
#include "sys.h"
#include "tree.h"

using namespace zrt;
using namespace zcram;

namespace {

u8 g_block[kBlockSize + 1];
PathBuf g_path;

void say(const char* what, const char* why) {
    err_line("unc", what, why);
}

bool failed(int err) {
    say(g_path.text, error_text(-err));
    return false;
}

bool damaged(const char* why) {
    say(g_path.text, why);
    return false;
}

u32 kind(const Inode& in) {
    return in.mode & kSIfMt;
}

bool set_mode(const Inode& in) {
    int r = sys_chmod(g_path.text, static_cast<int>(in.mode & 07777));
    return r == 0 || failed(r);
}

// Owners only where possible: a medium whose file system has none, or a user who may not
// give files away, still gets the files.
void set_owner(const Inode& in) {
    sys_lchown(g_path.text, in.uid, in.gid);
}

const Image* g_img;

bool extract_folder(const Inode& dir);

bool extract_file(const Inode& in) {
    int fd = sys_open(g_path.text, kOCreateNew, 0600);
    if (fd < 0)
        return failed(fd);
    bool ok = true;
    for (u32 i = 0; ok && i < block_count(in); ++i) {
        u32 len = 0;
        if (const char* why = read_block(*g_img, in, i, g_block, &len)) {
            ok = damaged(why);
            break;
        }
        int w = write_whole(fd, g_block, len);
        if (w < 0)
            ok = failed(w);
    }
    if (ok) {
        sys_fchown(fd, in.uid, in.gid);
        int r = sys_fchmod(fd, static_cast<int>(in.mode & 07777));
        if (r < 0)
            ok = failed(r);
    }
    int c = sys_close(fd);
    if (ok && c < 0)
        ok = failed(c);
    return ok;
}

bool extract_link(const Inode& in) {
    u32 len = 0;
    if (const char* why = read_block(*g_img, in, 0, g_block, &len))
        return damaged(why);
    for (u32 i = 0; i < len; ++i)
        if (g_block[i] == 0)
            return damaged("a link target holding a zero byte");
    g_block[len] = 0;
    int r = sys_symlink(reinterpret_cast<const char*>(g_block), g_path.text);
    if (r < 0)
        return failed(r);
    set_owner(in);
    return true;
}

bool extract_node(const Inode& in) {
    bool device = kind(in) == kSIfChr || kind(in) == kSIfBlk;
    int r =
        sys_mknod(g_path.text, static_cast<int>(in.mode & (kSIfMt | 07777)), device ? in.size : 0);
    if (r < 0)
        return failed(r);
    set_owner(in);
    return set_mode(in);
}

bool extract_entry(const Inode& in) {
    switch (kind(in)) {
    case kSIfDir: {
        int r = sys_mkdir(g_path.text, 0700); // writable until its entries are in
        if (r < 0)
            return failed(r);
        if (!extract_folder(in))
            return false;
        set_owner(in);
        return set_mode(in);
    }
    case kSIfReg:
        return extract_file(in);
    case kSIfLnk:
        return extract_link(in);
    default:
        return extract_node(in);
    }
}

bool extract_folder(const Inode& dir) {
    DirReader r(*g_img, dir);
    Entry e;
    const char* why = nullptr;
    while (r.next(&e, &why)) {
        u32 back = g_path.len;
        if (!g_path.push(e.name))
            return damaged("path too long");
        bool ok = extract_entry(e.inode);
        g_path.cut(back);
        if (!ok)
            return false;
    }
    return why == nullptr || damaged(why);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        err_text("Usage: unc FOLDER IMAGE\n"
                 "Extracts the cramfs file system at the start of IMAGE into the new folder "
                 "FOLDER.\n");
        return 1;
    }
    const char* folder = argv[1];
    const char* image = argv[2];

    // Anything but a regular file (a FIFO would keep the open waiting) is no image.
    int fd = open_regular(image, kORdOnly);
    if (fd == -kEInval) {
        say(image, "not a cramfs image");
        return 1;
    }
    FileStat st;
    int r = fd < 0 ? fd : sys_fstat(fd, &st);
    if (r < 0) {
        say(image, error_text(-r));
        return 1;
    }
    if ((st.mode & kSIfMt) != kSIfReg || st.size == 0 || st.size > 0x7fffffff) {
        say(image, "not a cramfs image");
        return 1;
    }
    int err = 0;
    void* map = sys_mmap(nullptr, static_cast<u32>(st.size), kProtRead, kMapPrivate, fd, 0, &err);
    if (!map) {
        say(image, error_text(err));
        return 1;
    }
    Image img;
    if (const char* why = open_image(static_cast<const u8*>(map), st.size, &img)) {
        say(image, why);
        return 1;
    }
    g_img = &img;
    if (!g_path.set(folder)) {
        say(folder, error_text(kENameTooLong));
        return 1;
    }
    if (const char* why = check_image(img, kPathMax - 1 - g_path.len)) {
        char text[160] = "damaged image: ";
        str_cat(text, sizeof text, why);
        str_cat(text, sizeof text, "; nothing extracted");
        say(image, text);
        return 1;
    }

    Inode root = root_inode(img);
    r = sys_mkdir(folder, 0700);
    if (r < 0) {
        say(folder, error_text(-r));
        return 1;
    }
    if (extract_folder(root)) {
        set_owner(root);
        if (set_mode(root))
            return 0;
    }
    g_path.set(folder);
    if (remove_tree(g_path) == 0)
        say(folder, "extraction failed; folder removed again");
    else
        say(folder, "extraction failed; the folder could not be removed whole");
    return 1;
}
