#include "tree.h"

#include "dir.h"
#include "str.h"
#include "sys.h"

namespace zrt {

bool PathBuf::set(const char* path) {
    u32 n = str_len(path);
    if (n >= kPathMax)
        return false;
    mem_copy(text, path, n + 1);
    len = n;
    return true;
}

bool PathBuf::push(const char* name) {
    u32 n = str_len(name);
    if (len + 1 + n >= kPathMax)
        return false;
    text[len] = '/';
    mem_copy(text + len + 1, name, n + 1);
    len += 1 + n;
    return true;
}

void PathBuf::cut(u32 to) {
    len = to;
    text[len] = 0;
}

bool entry_name_ok(const char* name) {
    if (!*name || str_eq(name, ".") || str_eq(name, ".."))
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '/')
            return false;
    return true;
}

namespace {

struct RemoveCtx {
    PathBuf* path;
    int error;
    int removed;
};

void remove_entry(const char* name, void* p) {
    RemoveCtx* c = static_cast<RemoveCtx*>(p);
    u32 back = c->path->len;
    if (!c->path->push(name)) {
        c->error = -kEInval;
        return;
    }
    int r = remove_tree(*c->path);
    if (r < 0 && !c->error)
        c->error = r;
    if (r == 0)
        ++c->removed;
    c->path->cut(back);
}

} // namespace

int remove_tree(PathBuf& path) {
    FileStat st;
    int r = sys_lstat(path.text, &st);
    if (r == -kENoEnt)
        return 0;
    if (r < 0)
        return r;
    if ((st.mode & kSIfMt) != kSIfDir)
        return sys_unlink(path.text);
    sys_chmod(path.text, 0700); // a folder written read-only must still be emptied
    // Removing entries while the folder is being read may hide others from that reading:
    // read it again until it is empty or a pass removes nothing.
    for (;;) {
        RemoveCtx c{&path, 0, 0};
        int n = list_dir(path.text, remove_entry, &c);
        if (n < 0)
            return n;
        if (n == 0)
            break;
        if (c.removed == 0)
            return c.error ? c.error : -kEIo;
    }
    return sys_rmdir(path.text);
}

} // namespace zrt
