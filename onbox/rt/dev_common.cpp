// Device-layer helpers shared by both backends.
#include "dev.h"

#include "transfer.h"

namespace zrt {

int read_full_dev(int h, void* buf, u32 n) {
    return transfer_all(dev_read, h, static_cast<char*>(buf), n);
}

int write_full_dev(int h, const void* buf, u32 n) {
    return transfer_all(dev_write, h, static_cast<const char*>(buf), n);
}

} // namespace zrt
