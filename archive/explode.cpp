// Method 6: Implode. Literals (coded or plain) and copies whose distance and length come
// from Shannon-Fano trees, described at the start of the data. Codes up to kTableBits long
// are decoded through a table; longer ones, and bits that lead to no symbol, go through the
// tree one bit at a time.
#include "decoders.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ztarc {

namespace {

constexpr int kTableBits = 10;
constexpr int kMaxNodes = 256 * 16 + 1; // every code of the largest tree at the longest length
// Bits that one literal or copy takes at most: flag, 7 low distance bits, two codes of up to
// 16 bits and the extra length byte.
constexpr int kMostBits = 1 + 7 + 16 + 16 + 8;
constexpr int kLongestCopy = 63 + 255 + 3;

// A Shannon-Fano tree as a binary trie; nodes 0 is the root.
class Tree {
public:
    // Reads the tree description; false when it does not describe exactly `symbols`
    // lengths or its codes overlap.
    bool Read(BitReader& bits, int symbols) {
        int entries = bits.Get(8);
        if (entries < 0) {
            return false;
        }
        uint8_t length[256];
        int count = 0;
        for (int e = 0; e <= entries; ++e) {
            int b = bits.Get(8);
            if (b < 0) {
                return false;
            }
            int n = (b >> 4) + 1;
            if (count + n > symbols) {
                return false; // more codes than the tree holds
            }
            std::fill(length + count, length + count + n, uint8_t((b & 15) + 1));
            count += n;
        }
        if (count != symbols) {
            return false;
        }
        // Codes are handed out from the longest length down: ordered by length (by symbol
        // within a length), walked from the end, each step adding the increment of the
        // length before it.
        int start[18] = {};
        for (int s = 0; s < symbols; ++s) {
            ++start[length[s] + 1];
        }
        for (int l = 1; l <= 16; ++l) {
            start[l + 1] += start[l];
        }
        int order[256];
        for (int s = 0; s < symbols; ++s) {
            order[start[length[s]]++] = s;
        }
        uint32_t code = 0, increment = 0;
        int lastLength = 0;
        used_ = 1;
        nodes_[0] = Node{};
        std::fill(std::begin(table_), std::end(table_), uint16_t(0));
        for (int i = symbols - 1; i >= 0; --i) {
            int s = order[i];
            code += increment;
            if (length[s] != lastLength) {
                lastLength = length[s];
                increment = 1u << (16 - lastLength);
            }
            if (code > 0xFFFF || !Insert(code >> (16 - length[s]), length[s], s)) {
                return false;
            }
            AddToTable(code >> (16 - length[s]), length[s], s);
        }
        return true;
    }

    // The table entry of the next bits (lowest first): symbol << 5 | code length, or 0 when
    // the code is longer than the table or leads to no symbol.
    uint16_t Entry(uint32_t bits) const { return table_[bits & ((1u << kTableBits) - 1)]; }

    // The next symbol, -1 when the data is used up, -2 for a code that leads to none.
    int Decode(BitReader& bits) const {
        if (bits.Fill(kTableBits)) {
            const uint16_t e = table_[bits.Peek() & ((1u << kTableBits) - 1)];
            if (e != 0) {
                bits.Drop(e & 31);
                return e >> 5;
            }
        }
        return DecodeSlowly(bits);
    }

private:
    struct Node {
        int16_t next[2] = {-1, -1};
        int16_t symbol = -1;
    };

    __attribute__((noinline)) int DecodeSlowly(BitReader& bits) const {
        int node = 0;
        for (;;) {
            int b = bits.Get(1);
            if (b < 0) {
                return -1;
            }
            node = nodes_[node].next[b];
            if (node < 0) {
                return -2;
            }
            if (nodes_[node].symbol >= 0) {
                return nodes_[node].symbol;
            }
        }
    }

    // Adds a code (its bits from the most significant, as they come in the data).
    bool Insert(uint32_t code, int length, int symbol) {
        int node = 0;
        for (int k = length - 1; k >= 0; --k) {
            if (nodes_[node].symbol >= 0) {
                return false; // runs into a shorter code
            }
            int b = (code >> k) & 1;
            if (nodes_[node].next[b] < 0) {
                nodes_[node].next[b] = int16_t(used_);
                nodes_[used_++] = Node{};
            }
            node = nodes_[node].next[b];
        }
        if (nodes_[node].symbol >= 0 || nodes_[node].next[0] >= 0 || nodes_[node].next[1] >= 0) {
            return false; // lands on another code's place
        }
        nodes_[node].symbol = int16_t(symbol);
        return true;
    }

    // A code of up to kTableBits bits: its entries are every index whose low bits are the
    // code in reading order; each holds the symbol and the code length (0: not in the table).
    void AddToTable(uint32_t code, int length, int symbol) {
        if (length > kTableBits) {
            return;
        }
        uint32_t reversed = 0;
        for (int k = 0; k < length; ++k) {
            reversed |= ((code >> k) & 1) << (length - 1 - k);
        }
        for (uint32_t i = reversed; i < (1u << kTableBits); i += 1u << length) {
            table_[i] = uint16_t(symbol << 5 | length);
        }
    }

    Node nodes_[kMaxNodes];
    int used_ = 0;
    uint16_t table_[1 << kTableBits];
};

// Copies length bytes from distance back (zeros before the start), as far as the member's
// size allows; the tail has room for kLongestCopy bytes.
inline void CopyBack(OutputSink& out, uint32_t distance, int length) {
    const size_t n = size_t(std::min<uint64_t>(uint64_t(length), out.Room()));
    uint8_t* tail = out.Tail();
    if (distance <= out.Written()) {
        const uint8_t* from = tail - distance;
        if (distance >= n) {
            std::memcpy(tail, from, n);
        } else {
            for (size_t k = 0; k < n; ++k) {
                tail[k] = from[k];
            }
        }
    } else {
        const uint64_t written = out.Written();
        for (size_t k = 0; k < n; ++k) {
            const uint64_t at = written + k;
            tail[k] = at < distance ? 0 : tail[int64_t(k) - int64_t(distance)];
        }
    }
    out.Advance(n);
}

struct Trees {
    Tree literals, lengths, distances;
};

class Exploder {
public:
    Exploder(BitReader& bits, OutputSink& out, uint16_t flags, const MessageFn& message,
             Trees& trees)
        : bits_(bits), out_(out), message_(message), literalTree_(flags & 4),
          lowBits_(flags & 2 ? 7 : 6), minLength_(literalTree_ ? 3 : 2), literals_(trees.literals),
          lengths_(trees.lengths), distances_(trees.distances) {}

    DecodeEnd Decode() {
        if ((literalTree_ && !literals_.Read(bits_, 256)) || !lengths_.Read(bits_, 64) ||
            !distances_.Read(bits_, 64)) {
            message_("Chybný dekódovací strom !");
            return DecodeEnd::Damaged;
        }
        DecodeEnd end = DecodeEnd::Complete;
        while (!out_.Full()) {
            out_.Reserve(kRun);
            Run();
            if (out_.Full()) {
                break;
            }
            out_.Reserve(kLongestCopy);
            const bool whole = bits_.Fill(kMostBits) ? FastStep(end) : Step(end);
            if (!whole) {
                return end;
            }
        }
        return DecodeEnd::Complete;
    }

private:
    static constexpr size_t kRun = 65536;

    // Steps with the reader's state and the output's tail in locals, for as long as neither
    // can run out: the bits for a whole step are in the current run, the output has room for
    // the longest copy within the member's size, and every code is in the tables. It stops
    // before a step that needs more (the checked steps take that one).
    void Run() {
        BitReader::State st = bits_.Save();
        uint8_t* const start = out_.Tail();
        uint8_t* tail = start;
        const uint64_t room = std::min<uint64_t>(out_.Room(), out_.Space());
        if (room < size_t(kLongestCopy)) {
            return;
        }
        // Copies from before the start of the output (zeros) are left to the checked steps.
        const uint64_t before = out_.Written();
        uint8_t* const stop = start + (room - kLongestCopy);
        const uint32_t lowMask = (1u << lowBits_) - 1;
        while (tail <= stop) {
            if (st.count < kMostBits) {
                if (st.end - st.p < 8) {
                    break;
                }
                uint64_t w;
                std::memcpy(&w, st.p, 8);
                st.acc |= w << st.count;
                const int take = (63 - st.count) >> 3;
                st.p += take;
                st.loaded += uint64_t(take);
                st.count += take * 8;
            }
            uint64_t acc = st.acc;
            int used = 1;
            if (acc & 1) {
                int c;
                if (literalTree_) {
                    const uint16_t e = literals_.Entry(uint32_t(acc >> 1));
                    if (e == 0) {
                        break;
                    }
                    c = e >> 5;
                    used += e & 31;
                } else {
                    c = int((acc >> 1) & 255);
                    used += 8;
                }
                *tail++ = uint8_t(c);
            } else {
                const uint32_t low = uint32_t(acc >> 1) & lowMask;
                used += lowBits_;
                const uint16_t d = distances_.Entry(uint32_t(acc >> used));
                if (d == 0) {
                    break;
                }
                used += d & 31;
                const uint16_t l = lengths_.Entry(uint32_t(acc >> used));
                if (l == 0) {
                    break;
                }
                used += l & 31;
                int length = l >> 5;
                if (length == 63) {
                    length += int((acc >> used) & 255);
                    used += 8;
                }
                length += minLength_;
                const uint32_t distance = (uint32_t(d >> 5) << lowBits_ | low) + 1;
                if (distance > before + uint64_t(tail - start)) {
                    break;
                }
                const uint8_t* from = tail - distance;
                if (distance >= uint32_t(length)) {
                    std::memcpy(tail, from, size_t(length));
                } else {
                    for (int k = 0; k < length; ++k) {
                        tail[k] = from[k];
                    }
                }
                tail += length;
            }
            st.acc >>= used;
            st.count -= used;
        }
        bits_.Restore(st);
        out_.Advance(size_t(tail - start));
    }

    // A step while the bits for a whole literal or copy are held: no read can fail, and the
    // bits are taken from a copy of the accumulator (the output's stores could otherwise be
    // the reader's fields, for all the compiler knows).
    bool FastStep(DecodeEnd& end) {
        uint64_t acc = bits_.Peek();
        int used = 0;
        auto take = [&](int n) __attribute__((always_inline)) {
            const int v = int((acc >> used) & ((1u << n) - 1));
            used += n;
            return v;
        };
        auto decode = [&](const Tree& tree) __attribute__((always_inline)) {
            const uint16_t e = tree.Entry(uint32_t(acc >> used));
            if (e != 0) {
                used += e & 31;
                return int(e >> 5);
            }
            bits_.Drop(used);
            const int symbol = tree.Decode(bits_);
            acc = bits_.Peek();
            used = 0;
            return symbol;
        };
        if (take(1)) {
            const int c = literalTree_ ? decode(literals_) : take(8);
            bits_.Drop(used);
            if (c < 0) {
                return Bad(c, end);
            }
            *out_.Tail() = uint8_t(c);
            out_.Advance(1);
            return true;
        }
        const int low = take(lowBits_);
        const int high = decode(distances_);
        if (high < 0) {
            bits_.Drop(used);
            return Bad(high, end);
        }
        int length = decode(lengths_);
        if (length < 0) {
            bits_.Drop(used);
            return Bad(length, end);
        }
        if (length == 63) {
            length += take(8);
        }
        bits_.Drop(used);
        CopyBack(out_, uint32_t(high << lowBits_ | low) + 1, length + minLength_);
        return true;
    }

    // One literal or copy, reading as far as the data goes; false when the member ends here.
    bool Step(DecodeEnd& end) {
        int literal = bits_.Get(1);
        if (literal < 0) {
            return false;
        }
        if (literal) {
            int c = literalTree_ ? literals_.Decode(bits_) : bits_.Get(8);
            if (c < 0) {
                return Bad(c, end);
            }
            *out_.Tail() = uint8_t(c);
            out_.Advance(1);
            return true;
        }
        int low = bits_.Get(lowBits_);
        if (low < 0) {
            return false;
        }
        int high = distances_.Decode(bits_);
        if (high < 0) {
            return Bad(high, end);
        }
        int length = lengths_.Decode(bits_);
        if (length < 0) {
            return Bad(length, end);
        }
        if (length == 63) {
            int more = bits_.Get(8);
            if (more < 0) {
                return false;
            }
            length += more;
        }
        CopyBack(out_, uint32_t(high << lowBits_ | low) + 1, length + minLength_);
        return true;
    }

    bool Bad(int symbol, DecodeEnd& end) {
        if (symbol == -2) {
            message_("Úplně chybné kódování !");
            end = DecodeEnd::Damaged;
        }
        return false; // -1: the data is used up
    }

    BitReader& bits_;
    OutputSink& out_;
    const MessageFn& message_;
    const bool literalTree_;
    const int lowBits_;
    const int minLength_;
    Tree& literals_;
    Tree& lengths_;
    Tree& distances_;
};

} // namespace

DecodeEnd Explode(ArchiveInput& in, OutputSink& out, uint16_t flags, const MessageFn& message) {
    BitReader bits(in);
    // The trees' memory is kept from one member to the next.
    static thread_local const std::unique_ptr<Trees> trees = std::make_unique<Trees>();
    const DecodeEnd end = Exploder(bits, out, flags, message, *trees).Decode();
    bits.Report();
    return end;
}

} // namespace ztarc
