// libFuzzer target: the cramfs reader on any bytes. An image it passes must then read whole:
// every entry of every folder, every block of every file and link, without touching memory
// outside the image.
#include "cramfs.h"
#include "sys.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void walk(const zcram::Image& img, const zcram::Inode& dir, int depth) {
    if (depth > 80)
        std::abort(); // the check allows 64
    zcram::DirReader r(img, dir);
    zcram::Entry e;
    const char* error = nullptr;
    static uint8_t block[zcram::kBlockSize];
    while (r.next(&e, &error)) {
        zrt::u32 kind = e.inode.mode & zrt::kSIfMt;
        if (kind == zrt::kSIfDir) {
            walk(img, e.inode, depth + 1);
        } else if (kind == zrt::kSIfReg || kind == zrt::kSIfLnk) {
            for (zrt::u32 i = 0; i < zcram::block_count(e.inode); ++i) {
                zrt::u32 len = 0;
                zcram::read_block(img, e.inode, i, block, &len); // may refuse damaged data
            }
        }
    }
    if (error)
        std::abort(); // the check passed it, so every entry lies inside
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // a copy of exactly the input's length, so that the sanitizer sees every stray read
    std::vector<uint8_t> copy(data, data + size);
    zcram::Image img;
    if (zcram::open_image(copy.data(), copy.size(), &img))
        return 0;
    if (zcram::check_image(img, 4000))
        return 0;
    walk(img, zcram::root_inode(img), 0);
    return 0;
}
