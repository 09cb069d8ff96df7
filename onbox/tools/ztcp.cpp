// ztcp [-adPpfiRr] SOURCE DEST, or ztcp [-adPpfiRr] SOURCE... FOLDER: the copy command of
// the unpack script, with cp's rules for its operands, that also proves each copied file
// whole: a file that ends up with another size than its source had, or whose reading or
// writing failed, counts as failed (status 1 at the end; the copy goes on with the next
// file). Every file whose first chunk holds only zero bytes is reported on standard output
// as "*** DEST" (the copy report); errors go to standard error, beginning "ztcp: ".
//
// Nothing is ever written through a symbolic link that lies in the destination: an existing
// destination file is removed and created anew (never opened), and a link where a folder is
// to be filled is refused. The folder named on the command line may itself be a link.
#include "dir.h"
#include "err_text.h"
#include "out.h"
#include "safe_file.h"
#include "str.h"
#include "sys.h"
#include "tree.h"

using namespace zrt;

namespace {

constexpr u32 kChunk = 8192;

struct Options {
    bool links;       // -d, -P: links are copied as links
    bool preserve;    // -p: mode, owner and times
    bool interactive; // -i
    bool recursive;   // -R, -r
};

Options g_opt;
bool g_failed = false;
int g_umask = 022;
u8 g_chunk[kChunk];
PathBuf g_src;
PathBuf g_dst;

u32 kind(const FileStat& st) {
    return st.mode & kSIfMt;
}

// "ztcp: {before}`{path}'{after}[: {error text}]" on standard error, after the report.
void complain(const char* before, const char* path, const char* after = "", int err = 0) {
    out().flush();
    Out e{2, 0, {}};
    e.put("ztcp: ");
    e.put(before);
    e.put_char('`');
    e.put_printable(path);
    e.put_char('\'');
    e.put(after);
    if (err) {
        e.put(": ");
        e.put(error_text(err));
    }
    e.put_char('\n');
    e.flush();
}

bool fail(const char* before, const char* path, const char* after = "", int err = 0) {
    complain(before, path, after, err);
    g_failed = true;
    return false;
}

bool ask_overwrite() {
    out().flush();
    Out e{2, 0, {}};
    e.put("ztcp: overwrite `");
    e.put_printable(g_dst.text);
    e.put("'? ");
    e.flush();
    char c = 0;
    char answer = 0;
    while (sys_read(0, &c, 1) == 1 && c != '\n')
        if (!answer)
            answer = c;
    return answer == 'y' || answer == 'Y';
}

// Makes room for a new non-folder at the destination. False when it must not be written
// (a folder is there, the same file, the user said no, or it cannot be removed).
bool clear_destination(const FileStat& src) {
    FileStat d;
    int r = sys_lstat(g_dst.text, &d);
    if (r == -kENoEnt)
        return true;
    if (r < 0)
        return fail("cannot stat ", g_dst.text, "", -r);
    if (d.dev == src.dev && d.ino == src.ino)
        return fail("", g_src.text, " and the destination are the same file");
    if (kind(d) == kSIfDir)
        return fail("cannot overwrite directory ", g_dst.text);
    if (g_opt.interactive && !ask_overwrite())
        return false;
    r = sys_unlink(g_dst.text);
    if (r < 0)
        return fail("cannot remove ", g_dst.text, "", -r);
    return true;
}

void preserve_times(const FileStat& st) {
    if (g_opt.preserve)
        sys_utime(g_dst.text, st.atime, st.mtime);
}

// Up to n bytes; fewer only at the end of the file. Minus the error on a failed read.
int read_chunk(int fd, u8* buf, u32 n) {
    u32 done = 0;
    while (done < n) {
        int r = sys_read(fd, buf + done, n - done);
        if (r == -kEIntr)
            continue;
        if (r < 0)
            return r;
        if (r == 0)
            break;
        done += static_cast<u32>(r);
    }
    return static_cast<int>(done);
}

bool all_zero(const u8* p, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

void copy_file(const FileStat& st) {
    int in = sys_open(g_src.text, kORdOnly, 0);
    if (in < 0) {
        fail("cannot open ", g_src.text, "", -in);
        return;
    }
    FileStat opened;
    if (sys_fstat(in, &opened) < 0 || !clear_destination(opened)) {
        sys_close(in);
        return;
    }
    int out_fd = sys_open(g_dst.text, kOCreateNew, static_cast<int>(st.mode & 0777));
    if (out_fd < 0) {
        sys_close(in);
        fail("cannot create ", g_dst.text, "", -out_fd);
        return;
    }
    bool bad = false;
    u64 total = 0;
    for (bool first = true;; first = false) {
        int got = read_chunk(in, g_chunk, kChunk);
        if (got < 0) {
            bad = !fail("read error ", g_src.text, "", -got);
            break;
        }
        if (got == 0)
            break;
        int w = write_whole(out_fd, g_chunk, static_cast<u32>(got));
        if (w < 0) {
            bad = !fail("Write Error ", g_dst.text, "", -w);
            break;
        }
        total += static_cast<u32>(got);
        if (first && got >= 2 && all_zero(g_chunk, static_cast<u32>(got))) {
            out().put("*** ");
            out().put_printable(g_dst.text);
            out().put_char('\n');
        }
    }
    if (g_opt.preserve) {
        sys_fchown(out_fd, st.uid, st.gid);
        sys_fchmod(out_fd, static_cast<int>(st.mode & 07777));
    }
    int c = sys_close(out_fd);
    sys_close(in);
    if (!bad && c < 0)
        bad = !fail("Write Error ", g_dst.text, "", -c);
    if (!bad && total != st.size)
        fail("file corrupted! ", g_dst.text);
    preserve_times(st);
}

void copy_link(const FileStat& st) {
    char target[kPathMax];
    int n = sys_readlink(g_src.text, target, kPathMax - 1);
    if (n < 0) {
        fail("cannot read link ", g_src.text, "", -n);
        return;
    }
    target[n] = 0;
    if (!clear_destination(st))
        return;
    int r = sys_symlink(target, g_dst.text);
    if (r < 0) {
        fail("cannot create link ", g_dst.text, "", -r);
        return;
    }
    if (g_opt.preserve)
        sys_lchown(g_dst.text, st.uid, st.gid);
}

void copy_node(const FileStat& st) {
    if (!clear_destination(st))
        return;
    int r = sys_mknod(g_dst.text, static_cast<int>(st.mode & (kSIfMt | 07777)),
                      static_cast<u32>(st.rdev));
    if (r < 0) {
        fail("cannot create node ", g_dst.text, "", -r);
        return;
    }
    if (g_opt.preserve) {
        sys_lchown(g_dst.text, st.uid, st.gid);
        sys_chmod(g_dst.text, static_cast<int>(st.mode & 07777));
    }
    preserve_times(st);
}

void copy();

void copy_child(const char* name, void*) {
    u32 src_back = g_src.len;
    u32 dst_back = g_dst.len;
    if (!entry_name_ok(name))
        fail("", g_src.text, " holds an entry whose name has a \"/\"");
    else if (!g_src.push(name) || !g_dst.push(name))
        fail("path too long below ", g_src.text);
    else
        copy();
    g_src.cut(src_back);
    g_dst.cut(dst_back);
}

void copy_folder(const FileStat& st) {
    if (!g_opt.recursive) {
        fail("omitting directory ", g_src.text);
        return;
    }
    FileStat d;
    int r = sys_lstat(g_dst.text, &d);
    bool made = false;
    if (r == 0 && kind(d) == kSIfLnk) {
        fail("", g_dst.text, " is a symbolic link: nothing is copied into it");
        return;
    }
    if (r == 0 && kind(d) != kSIfDir) {
        fail("cannot overwrite non-directory ", g_dst.text);
        return;
    }
    if (r == -kENoEnt) {
        r = sys_mkdir(g_dst.text, 0700); // writable until its entries are in
        made = r == 0;
    }
    if (r < 0) {
        fail("cannot create directory ", g_dst.text, "", -r);
        return;
    }
    r = list_dir(g_src.text, copy_child, nullptr);
    if (r < 0)
        fail("cannot read directory ", g_src.text, "", -r);
    if (g_opt.preserve) {
        sys_lchown(g_dst.text, st.uid, st.gid);
        sys_chmod(g_dst.text, static_cast<int>(st.mode & 07777));
    } else if (made) {
        sys_chmod(g_dst.text, static_cast<int>(st.mode & 0777 & ~static_cast<u32>(g_umask)));
    }
    preserve_times(st);
}

// Copies g_src to g_dst.
void copy() {
    FileStat st;
    int r = g_opt.links ? sys_lstat(g_src.text, &st) : sys_stat(g_src.text, &st);
    if (r < 0) {
        fail("cannot stat ", g_src.text, "", -r);
        return;
    }
    switch (kind(st)) {
    case kSIfDir:
        copy_folder(st);
        break;
    case kSIfReg:
        copy_file(st);
        break;
    case kSIfLnk:
        copy_link(st);
        break;
    default:
        copy_node(st);
        break;
    }
}

int usage() {
    err_text("Usage: ztcp [-adPpfiRr] SOURCE DEST, or ztcp [-adPpfiRr] SOURCE... DIRECTORY\n"
             "Copies SOURCE to DEST, or multiple SOURCE(s) to DIRECTORY.\n"
             "Performs an integrity check of the copied file(s).\n"
             "\n"
             "\t-a\tSame as -dpR\n"
             "\t-d,-P\tPreserves links\n"
             "\t-p\tPreserves file attributes if possible\n"
             "\t-f\tforce (implied; ignored) - always set\n"
             "\t-i\tinteractive, prompt before overwrite\n"
             "\t-R,-r\tCopies directories recursively\n"
             "\n");
    return 1;
}

bool parse_option(char c) {
    switch (c) {
    case 'a':
        g_opt.links = g_opt.preserve = g_opt.recursive = true;
        return true;
    case 'd':
    case 'P':
        g_opt.links = true;
        return true;
    case 'p':
        g_opt.preserve = true;
        return true;
    case 'f':
        return true;
    case 'i':
        g_opt.interactive = true;
        return true;
    case 'R':
    case 'r':
        g_opt.recursive = true;
        return true;
    default:
        return false;
    }
}

// The last name of path, trailing slashes ignored, into name; false when there is none.
bool last_name(const char* path, char* name) {
    u32 end = str_len(path);
    while (end > 1 && path[end - 1] == '/')
        --end;
    u32 start = end;
    while (start > 0 && path[start - 1] != '/')
        --start;
    if (start == end)
        return false;
    mem_copy(name, path + start, end - start);
    name[end - start] = 0;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
        if (str_eq(argv[i], "--")) {
            ++i;
            break;
        }
        for (const char* c = argv[i] + 1; *c; ++c)
            if (!parse_option(*c))
                return usage();
    }
    if (argc - i < 2)
        return usage();
    g_umask = sys_umask(0);
    sys_umask(g_umask);

    const char* dest = argv[argc - 1];
    FileStat st;
    bool into = sys_stat(dest, &st) == 0 && kind(st) == kSIfDir;
    if (argc - i > 2 && !into) {
        complain("target ", dest, " is not a directory");
        return 1;
    }
    char name[kPathMax];
    for (; i < argc - 1; ++i) {
        if (!g_src.set(argv[i]) || !g_dst.set(dest)) {
            fail("path too long: ", argv[i]);
            continue;
        }
        if (into && (!last_name(argv[i], name) || !g_dst.push(name))) {
            fail("cannot copy ", argv[i], " into a directory");
            continue;
        }
        copy();
    }
    out().flush();
    return g_failed ? 1 : 0;
}
