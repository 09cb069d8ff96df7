// Method 1: the dynamic LZW of Shrink. Codes of 9 to 13 bits; 256 followed by 1 widens the
// code, by 2 frees every string that is the prefix of no other. A code not yet in the table
// is the one about to be added: the previous string followed by its own first byte.
// Strings are kept as (prefix code, last byte); a string is expanded by walking its
// prefixes onto a stack, which a cycle in damaged data fills up.
#include "decoders.h"

namespace ztarc {

namespace {
constexpr int kCodes = 8192;
constexpr int kControl = 256;
constexpr int kFirstFree = 257;
constexpr int kStack = 8192;
} // namespace

DecodeEnd Unshrink(ArchiveInput& in, OutputSink& out, const MessageFn& message) {
    std::vector<int16_t> parent(kCodes, -1);
    std::vector<uint8_t> value(kCodes);
    std::vector<uint8_t> isPrefix(kCodes, 0);
    std::vector<uint8_t> used(kCodes, 0);
    std::vector<uint8_t> stack(kStack + 1);
    for (int c = 0; c < 256; ++c) {
        value[c] = uint8_t(c);
        used[c] = 1;
    }
    used[kControl] = 1; // never a string
    int nextFree = kFirstFree;
    int width = 9;
    int prev = -1;
    BitReader bits(in);

    auto advanceFree = [&](int from) {
        nextFree = from;
        while (nextFree < kCodes && used[nextFree]) {
            ++nextFree;
        }
    };

    for (;;) {
        int code = bits.Get(width);
        if (code < 0) {
            return DecodeEnd::Complete;
        }
        if (code == kControl) {
            int sub = bits.Get(width);
            if (sub < 0) {
                return DecodeEnd::Complete;
            }
            if (sub == 1) {
                if (width == 13) {
                    message("Kód se jeví chybný !"); // codes past 8191 would follow
                    return DecodeEnd::Damaged;
                }
                ++width;
            } else if (sub == 2) {
                // A code stays when some code names it as its prefix, counting codes freed
                // earlier and not handed out again: archives of other tools rely on that.
                std::fill(isPrefix.begin(), isPrefix.end(), 0);
                for (int c = kFirstFree; c < kCodes; ++c) {
                    if (parent[c] >= 0) {
                        isPrefix[parent[c]] = 1;
                    }
                }
                for (int c = kFirstFree; c < kCodes; ++c) {
                    if (used[c] && !isPrefix[c]) {
                        used[c] = 0; // its prefix link stays until the code is reused
                    }
                }
                advanceFree(kFirstFree);
            } else {
                message("Kód špatně navazuje ! Pokračujem...");
            }
            continue;
        }
        if (prev < 0) {
            if (code > 255) {
                message("Kód se jeví chybný !");
                return DecodeEnd::Damaged;
            }
            out.Put(uint8_t(code));
            prev = code;
            continue;
        }
        // The string of the code, last byte first, on the stack from index `base` up.
        int base = 0;
        int c = code;
        if (!used[code]) {
            if (code != nextFree) {
                message("Kód se jeví chybný !");
                return DecodeEnd::Damaged;
            }
            base = 1; // stack[0] gets the first byte of the previous string
            c = prev;
        }
        int sp = base;
        while (c >= kFirstFree) {
            if (sp == kStack) {
                message("Promiňte, přetekl mi zásobník (" + std::to_string(kStack) + ")!");
                return DecodeEnd::Damaged;
            }
            stack[sp++] = value[c];
            c = parent[c];
        }
        if (c < 0 || c == kControl) {
            message("Kód se jeví chybný !");
            return DecodeEnd::Damaged;
        }
        stack[sp++] = value[c];
        const uint8_t first = stack[sp - 1];
        if (base == 1) {
            stack[0] = first;
        }
        while (sp > 0) {
            if (!out.Put(stack[--sp])) {
                return DecodeEnd::Damaged; // more output than the member's size
            }
        }
        if (nextFree < kCodes) {
            int n = nextFree;
            parent[n] = int16_t(prev);
            value[n] = first;
            used[n] = 1;
            advanceFree(n + 1);
        }
        prev = code;
    }
}

} // namespace ztarc
