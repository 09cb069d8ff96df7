// Method 1: the dynamic LZW of Shrink. Codes of 9 to 13 bits; 256 followed by 1 widens the
// code, by 2 frees every string that is the prefix of no other. A code not yet in the table
// is the one about to be added: the previous string followed by its own first byte.
//
// Strings are kept as (prefix code, last byte). A string's meaning is that of its prefix
// chain when it is decoded, and a freed code keeps its prefix link until it is handed out
// again, so a chain can pass through a code that later takes another meaning, or even run in
// a cycle (damaged data). Such chains are walked code by code onto a stack, which a cycle
// fills up. A string whose chain holds only codes in use cannot change while it is in use
// (a code that is some code's prefix is never freed): it is copied from the place where it
// was last written, while that place is still in the output buffer.
#include "decoders.h"

#include <cstring>
#include <memory>

namespace ztarc {

namespace {

constexpr int kCodes = 8192;
constexpr int kControl = 256;
constexpr int kFirstFree = 257;
constexpr int kStack = 8192;

// Copies n bytes in 16-byte pieces: up to 15 bytes past n are written too (the tail has room
// for them) and read (within the buffer). The n bytes read lie wholly before the n written,
// but a piece read may reach into the bytes written, so each piece passes through a copy.
inline void CopyString(uint8_t* to, const uint8_t* from, size_t n) {
    for (size_t i = 0; i < n; i += 16) {
        uint8_t piece[16];
        std::memcpy(piece, from + i, 16);
        std::memcpy(to + i, piece, 16);
    }
}

class Unshrinker {
public:
    Unshrinker(BitReader& bits, OutputSink& out, const MessageFn& message)
        : bits_(bits), out_(out), message_(message) {
        for (int c = 0; c < kCodes; ++c) {
            parent_[c] = -1;
            value_[c] = uint8_t(c);
            used_[c] = c < 256 || c == kControl; // 256 is never a string
            stable_[c] = c < 256;
            length_[c] = 1;
            first_[c] = uint8_t(c);
            children_[c] = 0;
        }
        freeCount_ = 0;
        for (int c = kFirstFree; c < kCodes; ++c) {
            free_[freeCount_++] = int16_t(c);
        }
    }

    DecodeEnd Run();

private:
    int NextFree() const { return freeAt_ < freeCount_ ? free_[freeAt_] : kCodes; }
    void PartialClear();
    // Writes the string of code (or, for the code about to be added, of prev followed by
    // prev's first byte); false when the member ends here.
    bool Expand(int code, bool pending, DecodeEnd& end);
    bool Walk(int code, bool pending, DecodeEnd& end);
    // Takes n bytes written at the tail, as far as the member's size allows.
    bool Commit(size_t n, DecodeEnd& end);

    BitReader& bits_;
    OutputSink& out_;
    const MessageFn& message_;

    int16_t parent_[kCodes];
    uint8_t value_[kCodes];
    bool used_[kCodes];
    // Stable strings: the chain holds codes in use only; length, first byte and the position
    // of the latest copy in the output are then known.
    bool stable_[kCodes];
    uint16_t length_[kCodes];
    uint8_t first_[kCodes];
    uint32_t at_[kCodes] = {};
    // Codes (in use or freed with their link kept) that name this code as their prefix.
    uint16_t children_[kCodes];
    // Free codes in ascending order; the next handed out is free_[freeAt_].
    int16_t free_[kCodes];
    int freeCount_ = 0;
    int freeAt_ = 0;
    uint8_t stack_[kStack + 1];

    int width_ = 9;
    int prev_ = -1;
    uint64_t prevAt_ = 0; // where the previous string was written
    size_t prevLength_ = 0;
    uint8_t currentFirst_ = 0;
};

void Unshrinker::PartialClear() {
    // A code stays when some code names it as its prefix, counting codes freed earlier and
    // not handed out again: archives of other tools rely on that.
    // One pass, without branches: a code freed keeps its prefix link until it is reused.
    freeCount_ = freeAt_ = 0;
    for (int c = kFirstFree; c < kCodes; ++c) {
        const bool stays = used_[c] & (children_[c] != 0);
        used_[c] = stays;
        free_[freeCount_] = int16_t(c);
        freeCount_ += !stays;
    }
}

bool Unshrinker::Commit(size_t n, DecodeEnd& end) {
    const uint64_t room = out_.Room();
    if (n > room) {
        out_.Advance(size_t(room));
        out_.SetOverflowed();
        end = DecodeEnd::Damaged; // more output than the member's size
        return false;
    }
    out_.Advance(n);
    return true;
}

bool Unshrinker::Walk(int code, bool pending, DecodeEnd& end) {
    // The string, last byte first, on the stack from index `base` up.
    int base = 0;
    int c = code;
    if (pending) {
        base = 1; // stack[0] gets the first byte of the previous string
        c = prev_;
    }
    int sp = base;
    while (c >= kFirstFree) {
        if (sp == kStack) {
            message_("Promiňte, přetekl mi zásobník (" + std::to_string(kStack) + ")!");
            end = DecodeEnd::Damaged;
            return false;
        }
        stack_[sp++] = value_[c];
        c = parent_[c];
    }
    if (c < 0 || c == kControl) {
        message_("Kód se jeví chybný !");
        end = DecodeEnd::Damaged;
        return false;
    }
    stack_[sp++] = value_[c];
    currentFirst_ = stack_[sp - 1];
    if (base == 1) {
        stack_[0] = currentFirst_;
    }
    uint8_t* tail = out_.Tail();
    for (int i = 0; i < sp; ++i) {
        tail[i] = stack_[sp - 1 - i];
    }
    prevLength_ = size_t(sp);
    return Commit(size_t(sp), end);
}

bool Unshrinker::Expand(int code, bool pending, DecodeEnd& end) {
    out_.Reserve(kStack + 1 + 16);
    prevAt_ = out_.Written();
    uint8_t* tail = out_.Tail();
    if (pending) {
        if (!stable_[prev_]) {
            return Walk(code, true, end);
        }
        if (out_.Room() == 0) {
            return Commit(1, end); // nothing of the previous string may have been written
        }
        // The previous string, written just before, and its own first byte.
        const size_t n = prevLength_;
        CopyString(tail, tail - n, n);
        tail[n] = tail[-long(n)];
        currentFirst_ = tail[n];
        prevLength_ = n + 1;
        return Commit(n + 1, end);
    }
    if (code < 256) {
        *tail = uint8_t(code);
        currentFirst_ = uint8_t(code);
        prevLength_ = 1;
        return Commit(1, end);
    }
    if (stable_[code] && at_[code] >= out_.WindowStart()) {
        const size_t n = length_[code];
        CopyString(tail, out_.At(at_[code]), n);
        currentFirst_ = first_[code];
        prevLength_ = n;
        at_[code] = uint32_t(prevAt_);
        return Commit(n, end);
    }
    if (!Walk(code, false, end)) {
        return false;
    }
    if (stable_[code]) {
        at_[code] = uint32_t(prevAt_);
    }
    return true;
}

DecodeEnd Unshrinker::Run() {
    for (;;) {
        int code = bits_.Get(width_);
        if (code < 0) {
            return DecodeEnd::Complete;
        }
        if (code == kControl) {
            int sub = bits_.Get(width_);
            if (sub < 0) {
                return DecodeEnd::Complete;
            }
            if (sub == 1) {
                if (width_ == 13) {
                    message_("Kód se jeví chybný !"); // codes past 8191 would follow
                    return DecodeEnd::Damaged;
                }
                ++width_;
            } else if (sub == 2) {
                PartialClear();
            } else {
                message_("Kód špatně navazuje ! Pokračujem...");
            }
            continue;
        }
        if (prev_ < 0) {
            if (code > 255) {
                message_("Kód se jeví chybný !");
                return DecodeEnd::Damaged;
            }
            prevAt_ = out_.Written();
            prevLength_ = 1;
            out_.Put(uint8_t(code));
            prev_ = code;
            continue;
        }
        const bool pending = !used_[code];
        if (pending && code != NextFree()) {
            message_("Kód se jeví chybný !");
            return DecodeEnd::Damaged;
        }
        const int prev = prev_;
        const uint64_t prevAt = prevAt_;
        const size_t prevLength = prevLength_;
        DecodeEnd end = DecodeEnd::Complete;
        if (!Expand(code, pending, end)) {
            return end;
        }
        const int n = NextFree();
        if (n < kCodes) {
            // The new string: the previous one and the first byte of this one, which is
            // where the previous string was written.
            if (parent_[n] >= 0) {
                --children_[parent_[n]];
            }
            parent_[n] = int16_t(prev);
            ++children_[prev];
            value_[n] = currentFirst_;
            stable_[n] = stable_[prev] && used_[prev];
            used_[n] = true;
            if (stable_[n]) {
                length_[n] = uint16_t(prevLength + 1);
                first_[n] = first_[prev];
                at_[n] = uint32_t(prevAt);
            }
            ++freeAt_;
        }
        prev_ = code;
    }
}

} // namespace

DecodeEnd Unshrink(ArchiveInput& in, OutputSink& out, const MessageFn& message) {
    BitReader bits(in);
    auto decoder = std::make_unique<Unshrinker>(bits, out, message);
    const DecodeEnd end = decoder->Run();
    bits.Report();
    return end;
}

} // namespace ztarc
