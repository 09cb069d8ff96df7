// Method 6: Implode. Literals (coded or plain) and copies whose distance and length come
// from Shannon-Fano trees, described at the start of the data.
#include "decoders.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ztarc {

namespace {

constexpr int kTableBits = 10;
// Bits that one literal or copy takes at most: flag, 7 low distance bits, two codes of up to
// 16 bits and the extra length byte.
constexpr int kMostBits = 1 + 7 + 16 + 16 + 8;
constexpr int kLongestCopy = 63 + 255 + 3;

// A Shannon-Fano tree. Its codes are handed out from the longest length down, each one the
// last plus the size of the last one's place: laid out from the left in the space of 16-bit
// codes they fill the places from 0 up to total_ one after the other, and those of one
// length are consecutive numbers. Codes up to kTableBits long are decoded through a table,
// longer ones bit by bit from these ranges.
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
        // Ordered by length (by symbol within a length) and walked from the end.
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
        std::fill(std::begin(count_), std::end(count_), 0);
        std::fill(std::begin(table_), std::end(table_), uint16_t(0));
        uint32_t code = 0, size = 0;
        int lastLength = 0;
        for (int i = symbols - 1, n = 0; i >= 0; --i, ++n) {
            const int s = order[i];
            const int l = length[s];
            code += size;
            if (l != lastLength) {
                lastLength = l;
                size = 1u << (16 - l);
                first_[l] = n;
                low_[l] = code >> (16 - l);
            }
            // A place that does not start on a multiple of its size begins inside the last
            // code's place: the two overlap.
            if (code > 0xFFFF || (code & (size - 1)) != 0) {
                return false;
            }
            ++count_[l];
            byCode_[n] = uint8_t(s);
            AddToTable(code >> (16 - l), l, s);
        }
        total_ = code + size;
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
    // Bit by bit, as a walk down the tree: the bits read so far lead nowhere once they leave
    // the places the codes fill, and they are a code when they are one of those of their
    // length.
    __attribute__((noinline)) int DecodeSlowly(BitReader& bits) const {
        uint32_t v = 0;
        for (int l = 1; l <= 16; ++l) {
            const int b = bits.Get(1);
            if (b < 0) {
                return -1;
            }
            v = v << 1 | uint32_t(b);
            if (v << (16 - l) >= total_) {
                return -2;
            }
            if (v - low_[l] < count_[l]) {
                return byCode_[first_[l] + int(v - low_[l])];
            }
        }
        return -2; // not reached: a place of 16 bits is a code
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

    uint16_t table_[1 << kTableBits];
    // Codes of each length: how many, the first one (as a number of that many bits) and
    // where their symbols start in byCode_, which lists the symbols in the order of their
    // codes.
    uint32_t count_[17];
    uint32_t low_[17];
    int first_[17];
    uint8_t byCode_[256];
    uint32_t total_ = 0; // the places filled: every code lies below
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

// Copies length bytes from distance back within the buffer. From 8 or 16 bytes back on it
// goes in pieces of that size, each read wholly from bytes already written, and writes up to
// 15 bytes past the end (junk that later output overwrites); closer ones repeat a short
// pattern byte by byte.
inline void CopyPieces(uint8_t* tail, const uint8_t* from, uint32_t distance, int length) {
    if (distance >= 16) {
        for (int k = 0; k < length; k += 16) {
            std::memcpy(tail + k, from + k, 16);
        }
    } else if (distance >= 8) {
        for (int k = 0; k < length; k += 8) {
            std::memcpy(tail + k, from + k, 8);
        }
    } else {
        for (int k = 0; k < length; ++k) {
            tail[k] = from[k];
        }
    }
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
            RunFor();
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
    static constexpr size_t kPieceSlack = 16;

    // Steps with the reader's state and the output's tail in locals, for as long as neither
    // can run out: the bits for a whole step are in the current run, the output has room for
    // the longest copy within the member's size, and every code is in the tables. It stops
    // before a step that needs more (the checked steps take that one).
    // Run for this member's kind of data, with its choices fixed in the code.
    void RunFor() {
        if (literalTree_) {
            lowBits_ == 7 ? Run<true, 7>() : Run<true, 6>();
        } else {
            lowBits_ == 7 ? Run<false, 7>() : Run<false, 6>();
        }
    }

    template <bool kLiteralTree, int kLowBits> void Run() {
        constexpr int kMinLength = kLiteralTree ? 3 : 2;
        BitReader::State st = bits_.Save();
        uint8_t* const start = out_.Tail();
        uint8_t* tail = start;
        // A copy may write up to 15 bytes past its end, into the buffer's space beyond the
        // output.
        if (out_.Space() < kLongestCopy + kPieceSlack || out_.Room() < kLongestCopy) {
            return;
        }
        const uint64_t room = std::min<uint64_t>(out_.Room(), out_.Space() - kPieceSlack);
        // Copies from before the start of the output (zeros) are left to the checked steps.
        const uint64_t before = out_.Written();
        uint8_t* const stop = start + (room - kLongestCopy);
        constexpr uint32_t kLowMask = (1u << kLowBits) - 1;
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
                if (kLiteralTree) {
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
                const uint32_t low = uint32_t(acc >> 1) & kLowMask;
                used += kLowBits;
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
                length += kMinLength;
                const uint32_t distance = (uint32_t(d >> 5) << kLowBits | low) + 1;
                if (distance > before + uint64_t(tail - start)) {
                    break;
                }
                CopyPieces(tail, tail - distance, distance, length);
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
