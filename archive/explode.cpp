// Method 6: Implode. Literals (coded or plain) and copies whose distance and length come
// from Shannon-Fano trees, described at the start of the data.
#include "decoders.h"

#include <algorithm>

namespace ztarc {

namespace {

constexpr int kWindow = 8192; // zeros before the start of the output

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
        std::vector<int> length;
        for (int e = 0; e <= entries; ++e) {
            int b = bits.Get(8);
            if (b < 0) {
                return false;
            }
            int n = (b >> 4) + 1;
            if (int(length.size()) + n > symbols) {
                return false; // more codes than the tree holds
            }
            length.insert(length.end(), n, (b & 15) + 1);
        }
        if (int(length.size()) != symbols) {
            return false;
        }
        // Codes are handed out from the longest length down: sorted by length (stable, so
        // by symbol within a length), walked from the end, each step adding the increment
        // of the length before it.
        std::vector<int> order(symbols);
        for (int s = 0; s < symbols; ++s) {
            order[s] = s;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return length[a] < length[b]; });
        uint32_t code = 0, increment = 0;
        int lastLength = 0;
        nodes_.assign(1, Node{});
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
        }
        return true;
    }

    // The next symbol, -1 when the data is used up, -2 for a code that leads to none.
    int Decode(BitReader& bits) const {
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

private:
    struct Node {
        int next[2] = {-1, -1};
        int symbol = -1;
    };

    // Adds a code (its bits from the most significant, as they come in the data).
    bool Insert(uint32_t code, int length, int symbol) {
        int node = 0;
        for (int k = length - 1; k >= 0; --k) {
            if (nodes_[node].symbol >= 0) {
                return false; // runs into a shorter code
            }
            int b = (code >> k) & 1;
            if (nodes_[node].next[b] < 0) {
                nodes_[node].next[b] = int(nodes_.size());
                nodes_.push_back(Node{});
            }
            node = nodes_[node].next[b];
        }
        if (nodes_[node].symbol >= 0 || nodes_[node].next[0] >= 0 || nodes_[node].next[1] >= 0) {
            return false; // lands on another code's place
        }
        nodes_[node].symbol = symbol;
        return true;
    }

    std::vector<Node> nodes_;
};

} // namespace

DecodeEnd Explode(ArchiveInput& in, OutputSink& out, uint16_t flags, const MessageFn& message) {
    const bool bigWindow = flags & 2;
    const bool literalTree = flags & 4;
    const int lowBits = bigWindow ? 7 : 6;
    const int minLength = literalTree ? 3 : 2;
    std::vector<uint8_t> window(kWindow, 0);
    BitReader bits(in);
    Tree literals, lengths, distances;
    if ((literalTree && !literals.Read(bits, 256)) || !lengths.Read(bits, 64) ||
        !distances.Read(bits, 64)) {
        message("Chybný dekódovací strom !");
        return DecodeEnd::Damaged;
    }

    uint32_t pos = 0;
    auto emit = [&](uint8_t b) {
        window[pos++ & (kWindow - 1)] = b;
        out.Put(b);
    };
    auto bad = [&](int symbol) {
        if (symbol == -2) {
            message("Úplně chybné kódování !");
            return DecodeEnd::Damaged;
        }
        return DecodeEnd::Complete; // data used up
    };

    while (!out.Full()) {
        int literal = bits.Get(1);
        if (literal < 0) {
            return DecodeEnd::Complete;
        }
        if (literal) {
            int c = literalTree ? literals.Decode(bits) : bits.Get(8);
            if (c < 0) {
                return bad(c);
            }
            emit(uint8_t(c));
            continue;
        }
        int low = bits.Get(lowBits);
        if (low < 0) {
            return DecodeEnd::Complete;
        }
        int high = distances.Decode(bits);
        if (high < 0) {
            return bad(high);
        }
        int length = lengths.Decode(bits);
        if (length < 0) {
            return bad(length);
        }
        if (length == 63) {
            int more = bits.Get(8);
            if (more < 0) {
                return DecodeEnd::Complete;
            }
            length += more;
        }
        length += minLength;
        uint32_t distance = uint32_t(high << lowBits | low) + 1;
        for (int k = 0; k < length && !out.Full(); ++k) {
            emit(window[(pos - distance) & (kWindow - 1)]);
        }
    }
    return DecodeEnd::Complete;
}

} // namespace ztarc
