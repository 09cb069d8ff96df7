// The box's inflate against zlib: the same output for every stream zlib writes, and the
// same verdict (accepted with the same output, or refused) on cut and damaged streams and on
// hand-made streams at the edges of the format.
#include "crc32.h"
#include "inflate.h"
#include "sim_box.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using onbox_test::Bytes;

// zlib's inflate of a whole stream (raw with window_bits -15, zlib stream with 15).
struct Verdict {
    // True only when zlib reached the end of the stream. Running out of input or of room counts as
    // a refusal, like damage.
    bool ok;
    // Meaningful only with ok set: after a refusal zlib_inflate leaves what zlib wrote so far,
    // while ours leaves it empty.
    Bytes out;
};

// Inflates in a single call, so cap must hold the whole output. A longer output ends without
// Z_STREAM_END and is refused.
Verdict zlib_inflate(const Bytes& in, int window_bits, size_t cap) {
    z_stream s{};
    inflateInit2(&s, window_bits);
    Bytes out(cap);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(cap);
    int r = inflate(&s, Z_FINISH);
    out.resize(s.total_out);
    inflateEnd(&s);
    return {r == Z_STREAM_END, out};
}

// The box's side of the comparison, with the same arguments and the same kind of result as
// zlib_inflate. The count of input bytes used, which only the raw call gives, is not looked at.
Verdict ours(const Bytes& in, bool raw, size_t cap) {
    Bytes out(cap);
    zrt::u32 len = 0;
    zrt::u32 used = 0;
    zrt::InflateStatus s =
        raw ? zrt::inflate_raw(in.data(), static_cast<zrt::u32>(in.size()), out.data(),
                               static_cast<zrt::u32>(cap), &len, &used)
            : zrt::inflate_zlib(in.data(), static_cast<zrt::u32>(in.size()), out.data(),
                                static_cast<zrt::u32>(cap), &len);
    // Every other status becomes the same plain refusal, overflow included, so callers must give
    // enough room when they want a verdict on the stream itself.
    if (s != zrt::kInflateOk)
        return {false, {}};
    out.resize(len);
    return {true, out};
}

// Raw (window_bits -15) or zlib (15) stream of data.
Bytes deflate_with(const Bytes& data, int level, int strategy, int window_bits) {
    // Zeroed, so the allocator hooks are null and zlib uses its own.
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, window_bits, 9, strategy);
    // deflateBound is asked after deflateInit2 because the bound depends on the chosen settings.
    // With that much room the one Z_FINISH call below writes the whole stream.
    Bytes out(deflateBound(&s, data.size()) + 16);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Both verdicts agree: both refuse, or both accept with the same output.
void expect_same_verdict(const Bytes& in, bool raw, size_t cap, const std::string& what) {
    Verdict z = zlib_inflate(in, raw ? -15 : 15, cap);
    Verdict o = ours(in, raw, cap);
    // A failed ASSERT leaves this helper only; the caller's loop goes on with its next trial.
    ASSERT_EQ(o.ok, z.ok) << what;
    if (o.ok)
        ASSERT_EQ(o.out, z.out) << what;
}

struct Input {
    const char* name;
    Bytes data;
};

// The order matters: two tests take the text entry as inputs()[2].
std::vector<Input> inputs() {
    std::string text;
    // The long fixed part gives matches, the changing number gives literals between them: i = 1
    // ends in 919, i = 2 in 838 (15838 % 1000).
    for (int i = 0; i < 400; ++i)
        text += "i:/elitedvb/network/ip=" + std::to_string(i * 7919 % 1000) + "\n";
    Bytes mixed = onbox_test::pattern(30000, 7);
    // Zero runs of 1000 bytes alternate with 2000 bytes of noise. The last run covers 27000 to
    // 27999, inside the 30000 bytes.
    for (size_t i = 0; i < mixed.size(); i += 3000)
        std::fill(mixed.begin() + i, mixed.begin() + i + 1000, 0);
    // The random and zeros entries are longer than 65535 bytes, the most one stored block can
    // hold, so level 0 has to split them into several blocks.
    return {
        {"empty", {}},
        {"one_byte", {0x42}},
        {"text", Bytes(text.begin(), text.end())},
        {"random", onbox_test::pattern(70000, 3)},
        {"zeros", Bytes(100000, 0)},
        {"mixed", mixed},
    };
}

// Runs 6 inputs, 4 levels, 5 strategies and 2 framings: 240 streams.
TEST(Inflate, EveryStreamZlibWrites) {
    // Z_FIXED keeps zlib from writing dynamic blocks, Z_HUFFMAN_ONLY writes no copies, and Z_RLE
    // only copies at distance 1, so the block types and copy paths are reached on purpose.
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (const Input& in : inputs())
        for (int level : {0, 1, 6, 9})
            for (int strategy : strategies)
                for (bool raw : {true, false}) {
                    Bytes z = deflate_with(in.data, level, strategy, raw ? -15 : 15);
                    // The spare byte gives the empty input a buffer too, and lets an output one
                    // byte too long show up as a mismatch instead of an overflow.
                    Verdict o = ours(z, raw, in.data.size() + 1);
                    std::string what = std::string(in.name) + " level " + std::to_string(level) +
                                       " strategy " + std::to_string(strategy) +
                                       (raw ? " raw" : " zlib");
                    ASSERT_TRUE(o.ok) << what;
                    EXPECT_EQ(o.out, in.data) << what;
                }
}

TEST(Inflate, OutputBufferTooSmall) {
    Bytes data = inputs()[2].data;
    Bytes z = deflate_with(data, 6, Z_DEFAULT_STRATEGY, -15);
    // One byte short, so everything but the last byte fits and the limit must hold at the very end
    // of the output.
    Bytes out(data.size() - 1);
    zrt::u32 len = 0, used = 0;
    EXPECT_EQ(zrt::inflate_raw(z.data(), static_cast<zrt::u32>(z.size()), out.data(),
                               static_cast<zrt::u32>(out.size()), &len, &used),
              zrt::kInflateOverflow);
}

// A zlib stream ends in a four-byte checksum, so even a cut that keeps all the compressed data
// must be refused. The empty cut, n = 0, is tried too.
TEST(Inflate, EveryCutOfAStreamIsRefused) {
    for (const Input& in : inputs()) {
        // Leaves out random (70000 bytes) and zeros (100000).
        if (in.data.size() > 40000)
            continue;
        Bytes z = deflate_with(in.data, 6, Z_DEFAULT_STRATEGY, 15);
        // every cut near both ends, and a few hundred between
        size_t step = std::max<size_t>(1, z.size() / 300);
        // A stream of 3000 bytes is cut in steps of 10 in the middle. The sum n + 64 is compared
        // because z.size() - 64 would wrap around for a stream shorter than 64 bytes.
        for (size_t n = 0; n < z.size(); n += (n < 64 || n + 64 > z.size()) ? 1 : step) {
            Bytes cut(z.begin(), z.begin() + static_cast<long>(n));
            Verdict o = ours(cut, false, in.data.size() + 1);
            ASSERT_FALSE(o.ok) << in.name << " cut to " << n << " bytes";
        }
    }
}

TEST(Inflate, DamagedStreamsGetZlibsVerdict) {
    // The fixed seed repeats the same damage on each run, so a trial number from a failure message
    // can be found again.
    std::mt19937 rng(12345);
    for (const Input& in : inputs()) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            // Raw, because no checksum then catches the damage: a damaged stream may still be
            // accepted, and its output has to match zlib's.
            Bytes z = deflate_with(in.data, 9, strategy, -15);
            if (z.empty())
                continue;
            for (int trial = 0; trial < 300; ++trial) {
                Bytes d = z;
                // One to three flips. Two may hit the same bit and cancel out, which does no harm,
                // since only agreement is tested.
                int flips = 1 + static_cast<int>(rng() % 3);
                for (int f = 0; f < flips; ++f)
                    d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
                // Damage can lengthen the output, hence 64 bytes of room beyond the original. Past
                // that both sides refuse.
                expect_same_verdict(d, true, in.data.size() + 64,
                                    std::string(in.name) + " trial " + std::to_string(trial));
            }
        }
    }
}

TEST(Inflate, RandomBytesGetZlibsVerdict) {
    std::mt19937 rng(777);
    for (int trial = 0; trial < 3000; ++trial) {
        // At least one byte, since d[0] is changed below.
        Bytes d(1 + rng() % 200);
        for (auto& b : d)
            b = static_cast<uint8_t>(rng());
        // Bits 1 and 2 hold the block type. A first byte 0xff becomes 0xfd when trial is a
        // multiple of 3 (type 2, dynamic) and 0xfb otherwise (type 1, fixed). Bit 0, the
        // final-block flag, stays random.
        d[0] = static_cast<uint8_t>((d[0] & ~6) | (trial % 3 == 0 ? 4 : 2)); // mostly Huffman
        expect_same_verdict(d, true, 1 << 16, "trial " + std::to_string(trial));
    }
}

// Streams at the edges of the format, written bit by bit.
struct BitWriter {
    Bytes out;
    // Bits taken in the last byte of out. Starting at 8 means there is no open byte, so the first
    // bit adds one.
    int used = 8;
    void bits(uint32_t v, int n) { // first bit lowest
        for (int i = 0; i < n; ++i) {
            if (used == 8) {
                out.push_back(0);
                used = 0;
            }
            // For example bits(1, 1) and then bits(2, 2) give 0x05: bit 0 set, bit 1 clear, bit 2
            // set.
            out.back() |= static_cast<uint8_t>(((v >> i) & 1) << used++);
        }
    }
    // Huffman codes are packed the other way round from plain numbers: code(1, 7) writes six zeros
    // and then a one.
    void code(uint32_t c, int n) { // a Huffman code, first bit highest
        for (int i = n - 1; i >= 0; --i)
            bits((c >> i) & 1, 1);
    }
    void bytes(std::initializer_list<int> list) {
        // Closes the open byte, leaving its remaining bits zero, because the length fields of a
        // stored block start on a byte boundary. Bits written later start a new byte.
        used = 8;
        for (int b : list)
            out.push_back(static_cast<uint8_t>(b));
    }
};

// A fixed-code literal (0..143: 8 bits from 0x30) and the end of block (7 zero bits).
void fixed_literal(BitWriter& w, int c) {
    // 'a' is 0x61 and gets the code 0x91. Values from 144 on have 9-bit codes and must not be
    // passed.
    w.code(0x30 + static_cast<uint32_t>(c), 8);
}

struct EdgeCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    Bytes stream;
    // The verdict expected of zlib, which the test checks before it turns to the box's inflate.
    bool ok;
};

std::vector<EdgeCase> edge_cases() {
    std::vector<EdgeCase> cases;
    { // an empty stored block, final
        BitWriter w;
        w.bits(1, 1);
        w.bits(0, 2);
        // Length 0 and its complement 0xffff, each low byte first.
        w.bytes({0, 0, 0xff, 0xff});
        cases.push_back({"EmptyStoredBlock", w.out, true});
    }
    { // stored block whose length check does not match
        BitWriter w;
        w.bits(1, 1);
        w.bits(0, 2);
        // Length 1 needs the complement 0xfffe, not 0xffff. The data byte is there, so the stream
        // is not refused for being short.
        w.bytes({1, 0, 0xff, 0xff, 'x'});
        cases.push_back({"StoredLengthCheck", w.out, false});
    }
    { // block type 3
        BitWriter w;
        w.bits(1, 1);
        w.bits(3, 2);
        // Leaves input after the header, so the refusal comes from the type and not from a lack of
        // bits.
        w.bits(0, 8);
        cases.push_back({"BlockType3", w.out, false});
    }
    { // fixed code: "ab", then a copy of length 3 at distance 2, end
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        fixed_literal(w, 'a');
        fixed_literal(w, 'b');
        w.code(1, 7); // length symbol 257: length 3
        w.code(1, 5); // distance symbol 1: distance 2
        w.code(0, 7);
        // The output is "ababa". The copy overlaps itself: its third byte is the 'a' it has just
        // written, so copying all three at once from the old output would be wrong.
        cases.push_back({"FixedCopy", w.out, true});
    }
    { // a copy reaching before the start of the output
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        fixed_literal(w, 'a');
        w.code(1, 7);
        w.code(1, 5); // distance 2, but one byte out
        w.code(0, 7);
        cases.push_back({"DistanceTooFarBack", w.out, false});
    }
    { // distance symbol 30, which the fixed code has but the format does not use
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        fixed_literal(w, 'a');
        w.code(1, 7);
        w.code(30, 5);
        w.code(0, 7);
        cases.push_back({"DistanceSymbol30", w.out, false});
    }
    { // length symbol 286 (fixed code 11000110)
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        // Symbols 280 to 287 have 8-bit codes from 0xc0, so 286 is 0xc0 + 6.
        w.code(0xc6, 8);
        cases.push_back({"LengthSymbol286", w.out, false});
    }
    { // a non-final block followed by nothing
        BitWriter w;
        w.bits(0, 1);
        w.bits(1, 2);
        w.code(0, 7);
        // The block itself is valid. The six padding bits then read as the start of a stored
        // block, whose length fields are missing.
        cases.push_back({"NoFinalBlock", w.out, false});
    }
    // Dynamic blocks: HLIT, HDIST, HCLEN, code-length code lengths, then lengths.
    auto dynamic = [](int hlit, int hdist, std::vector<int> cl, auto&& body) {
        // Each count is written less its minimum: 257, 1 and 18 code-length lengths become 0, 0
        // and 14. cl therefore needs 4 to 19 entries. body adds the coded lengths and the data.
        BitWriter w;
        w.bits(1, 1);
        w.bits(2, 2);
        w.bits(static_cast<uint32_t>(hlit - 257), 5);
        w.bits(static_cast<uint32_t>(hdist - 1), 5);
        w.bits(static_cast<uint32_t>(cl.size() - 4), 4);
        for (int l : cl)
            w.bits(static_cast<uint32_t>(l), 3);
        body(w);
        return w.out;
    };
    // Code-length code: symbols 18 and 1 and 0 of 1, 2, 2 bits (order 16 17 18 0 8 7 9 6 10 5
    // 11 4 12 3 13 2 14 1 15): 18 -> "0", 0 -> "10", 1 -> "11".
    std::vector<int> cl = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    cases.push_back({"OnlyEndOfBlockOneBitCode",
                     dynamic(257, 1, cl,
                             [](BitWriter& w) {
                                 // 256 zeros (18: 138, 18: 118), then length 1 for 256 and
                                 // the one distance code
                                 w.code(0, 1);
                                 // Symbol 18 stands for 11 zeros plus the value of these 7 bits:
                                 // 127 makes 138 and 107 makes 118, together the 256 unused
                                 // literals.
                                 w.bits(127, 7);
                                 w.code(0, 1);
                                 w.bits(107, 7);
                                 w.code(3, 2);
                                 w.code(3, 2);
                                 // With 256 as the only symbol its code is the single bit 0. The
                                 // pattern 1 stays unused, and zlib accepts such a lone one-bit
                                 // code here.
                                 w.code(0, 1); // end of block
                             }),
                     true});
    cases.push_back({"NoEndOfBlockCode",
                     dynamic(257, 1, cl,
                             [](BitWriter& w) {
                                 w.code(0, 1);
                                 w.bits(127, 7);
                                 w.code(0, 1);
                                 w.bits(107, 7);
                                 // Code 2 is symbol 0, where the case above writes code 3, symbol
                                 // 1. That is the only change to the lengths.
                                 w.code(2, 2); // 256 gets length 0
                                 w.code(3, 2);
                             }),
                     false});
    cases.push_back({"RepeatWithNothingBefore",
                     // 18 -> "0", 0 -> "10", 16 -> "11"
                     dynamic(257, 1, {2, 0, 1, 2},
                             [](BitWriter& w) {
                                 // Symbol 16 repeats the previous length, and as the first symbol
                                 // it has none. The two bits after it ask for the smallest repeat,
                                 // 3.
                                 w.code(3, 2);
                                 w.bits(0, 2);
                             }),
                     false});
    // A lone one-bit code again, but in the code that carries the lengths, where zlib demands a
    // complete one.
    cases.push_back({"IncompleteCodeLengthCode",
                     dynamic(257, 1, {0, 0, 0, 1}, [](BitWriter& w) { w.code(0, 1); }), false});
    cases.push_back({"RepeatPastTheEnd",
                     dynamic(257, 1, cl,
                             [](BitWriter& w) {
                                 // The block announces 257 + 1 = 258 lengths. The second run of
                                 // 138 already reaches 276.
                                 for (int i = 0; i < 3; ++i) {
                                     w.code(0, 1);
                                     w.bits(127, 7);
                                 }
                             }),
                     false});
    return cases;
}

class InflateEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(InflateEdge, VerdictAsZlibs) {
    const EdgeCase& c = GetParam();
    // zlib goes first, so a slip in a hand-made stream is reported as such and not as a fault of
    // the box's inflate.
    Verdict z = zlib_inflate(c.stream, -15, 4096);
    ASSERT_EQ(z.ok, c.ok) << "the case itself is wrong";
    expect_same_verdict(c.stream, true, 4096, c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, InflateEdge, testing::ValuesIn(edge_cases()),
                         [](const testing::TestParamInfo<EdgeCase>& i) {
                             // Gives names such as Cases/InflateEdge.VerdictAsZlibs/FixedCopy in
                             // place of numbers.
                             return std::string(i.param.name);
                         });

TEST(Inflate, ZlibStreamHeaderAndChecksum) {
    Bytes data = inputs()[2].data;
    Bytes z = deflate_with(data, 6, Z_DEFAULT_STRATEGY, 15);
    // Each entry flips one bit. The stream starts with 0x78, so the method flip gives 0x79, method
    // 9 instead of 8, and the window flip gives 0xf8, a window far above the 32 KiB limit. The
    // last byte belongs to the checksum.
    struct Damage {
        const char* what;
        size_t at;
        uint8_t xor_with;
    } damages[] = {
        {"method", 0, 0x01},          {"header check", 1, 0x01},
        {"dictionary flag", 1, 0x20}, {"checksum", z.size() - 1, 0x01},
        {"window size", 0, 0x80},
    };
    for (const Damage& d : damages) {
        Bytes b = z;
        b[d.at] ^= d.xor_with;
        EXPECT_FALSE(ours(b, false, data.size()).ok) << d.what;
    }
    // The intact stream passes with exactly this much room, so the refusals above come from the
    // damage and not from the buffer.
    EXPECT_TRUE(ours(z, false, data.size()).ok);
}

TEST(Crc32, AsZlibs) {
    for (const Input& in : inputs()) {
        uLong want = crc32(0L, in.data.data(), static_cast<uInt>(in.data.size()));
        EXPECT_EQ(zrt::crc32(0, in.data.data(), static_cast<zrt::u32>(in.data.size())), want)
            << in.name;
        // 0 for the empty and the one-byte input, so an empty first piece is tested too; it must
        // leave the running value as it was.
        size_t half = in.data.size() / 2;
        zrt::u32 c = zrt::crc32(0, in.data.data(), static_cast<zrt::u32>(half));
        // The first piece's result is the start value for the second, which must give the same sum
        // as one pass.
        EXPECT_EQ(
            zrt::crc32(c, in.data.data() + half, static_cast<zrt::u32>(in.data.size() - half)),
            want)
            << in.name << " in two pieces";
    }
}

} // namespace
