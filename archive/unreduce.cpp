// Methods 2 to 5: Reduce with compression factor 1 to 4. A follower-set layer gives bytes,
// which an LZ layer reads: 144 introduces a copy (or, followed by 0, stands for itself).
#include "decoders.h"

namespace ztarc {

namespace {

// Bits that index a follower set of n bytes (a set of one still takes one bit).
int IndexBits(int n) {
    int b = 1;
    while ((1 << b) < n) {
        ++b;
    }
    return b;
}

constexpr int kWindow = 8192; // holds the largest distance, 4,096, with zeros before the start
constexpr uint8_t kRepeat = 144;

DecodeEnd UnreduceBits(BitReader& bits, OutputSink& out, int factor) {
    std::vector<uint8_t> count(256, 0);
    std::vector<uint8_t> followers(256 * 32);
    std::vector<uint8_t> window(kWindow, 0);

    for (int i = 255; i >= 0; --i) {
        int n = bits.Get(6);
        if (n < 0 || n > 32) {
            return DecodeEnd::Damaged;
        }
        count[i] = uint8_t(n);
        for (int k = 0; k < n; ++k) {
            int b = bits.Get(8);
            if (b < 0) {
                return DecodeEnd::Damaged;
            }
            followers[i * 32 + k] = uint8_t(b);
        }
    }

    const int lengthMask = 0xFF >> factor; // 0x7F, 0x3F, 0x1F, 0x0F
    uint32_t pos = 0;
    auto emit = [&](uint8_t b) {
        window[pos++ & (kWindow - 1)] = b;
        return out.Put(b);
    };

    int last = 0;
    int state = 0;
    int v = 0, length = 0;
    while (!out.Full()) {
        int c;
        if (count[last] == 0) {
            c = bits.Get(8);
        } else {
            int literal = bits.Get(1);
            if (literal < 0) {
                return DecodeEnd::Complete;
            }
            if (literal) {
                c = bits.Get(8);
            } else {
                int i = bits.Get(IndexBits(count[last]));
                if (i >= count[last]) {
                    return DecodeEnd::Damaged; // an index past the set
                }
                c = i < 0 ? -1 : followers[last * 32 + i];
            }
        }
        if (c < 0) {
            return DecodeEnd::Complete; // data used up
        }
        last = c;
        switch (state) {
        case 0:
            if (c != kRepeat) {
                emit(uint8_t(c));
            } else {
                state = 1;
            }
            break;
        case 1:
            if (c == 0) {
                emit(kRepeat);
                state = 0;
            } else {
                v = c;
                length = c & lengthMask;
                state = length == lengthMask ? 2 : 3;
            }
            break;
        case 2:
            length += c;
            state = 3;
            break;
        case 3: {
            uint32_t distance = uint32_t((v >> (8 - factor)) << 8) + uint32_t(c) + 1;
            for (int k = 0; k < length + 3 && !out.Full(); ++k) {
                emit(window[(pos - distance) & (kWindow - 1)]);
            }
            state = 0;
            break;
        }
        }
    }
    return DecodeEnd::Complete;
}

} // namespace

DecodeEnd Unreduce(ArchiveInput& in, OutputSink& out, int factor, const MessageFn&) {
    if (factor < 1 || factor > 4) {
        return DecodeEnd::Damaged;
    }
    BitReader bits(in);
    const DecodeEnd end = UnreduceBits(bits, out, factor);
    bits.Report();
    return end;
}

} // namespace ztarc
