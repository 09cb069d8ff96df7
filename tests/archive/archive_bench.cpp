// Throughput of Shrink encoding and of decoding Shrink and Implode, in bytes per second, each
// with its goal in the label (Shrink encode >= 100 MB/s, Unshrink >= 300 MiB/s, Explode >=
// 250 MiB/s, all on text; google benchmark's M/s are MiB/s):
//   build/tests/archive/zt_archive_bench
#include "decoders.h"
#include "shrink_encoder.h"
#include "test_util.h"
#include "zip_format.h"

#include <benchmark/benchmark.h>

namespace {

// Times one encoder and two decoders on input that is prepared outside the measured loops. The two
// Shrink benchmarks share this corpus of 4 << 20 = 4194304 bytes, built on the first call and kept
// until the process ends; the decoding one first packs it with the helper below. The Implode
// benchmark takes its members from a fixture archive instead. Each reports its throughput over the
// uncompressed bytes, whichever way the data goes.
const std::vector<uint8_t>& Corpus() {
    static const std::vector<uint8_t> text = zttest::Text(4 << 20, 99);
    return text;
}

std::vector<uint8_t> Shrink(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    ztarc::ShrinkEncoder enc([&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
    enc.Put(in.data(), in.size());
    enc.Finish();
    return out;
}

void BM_ShrinkEncode(benchmark::State& state) {
    const auto& in = Corpus();
    for (auto _ : state) {
        // The callback only adds up the output sizes, so storing the packed bytes is not timed;
        // DoNotOptimize below keeps the sum in use.
        size_t n = 0;
        ztarc::ShrinkEncoder enc([&](const uint8_t*, size_t k) { n += k; });
        // Feeds the encoder in pieces: 4194304 bytes make 409 full pieces of 10240 and a last one
        // of 6144, which std::min cuts to what is left.
        for (size_t at = 0; at < in.size(); at += 10240) {
            enc.Put(in.data() + at, std::min<size_t>(10240, in.size() - at));
        }
        enc.Finish();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.SetLabel("text; goal >= 100 MB/s (95.4 MiB/s)");
}
BENCHMARK(BM_ShrinkEncode)->Unit(benchmark::kMillisecond);

void BM_Unshrink(benchmark::State& state) {
    const auto& text = Corpus();
    const auto packed = Shrink(text);
    for (auto _ : state) {
        ztarc::ArchiveInput in(packed.data(), packed.size());
        in.BeginMember(packed.size(), nullptr);
        ztarc::MemorySink out(text.size());
        out.data.reserve(text.size());
        ztarc::Unshrink(in, out, [](const std::string&) {});
        out.Flush();
        // A decode of the wrong length ends the run with an error instead of a throughput; the
        // contents are not compared.
        if (out.data.size() != text.size()) {
            state.SkipWithError("decoded size differs");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetLabel("text; goal >= 300 MiB/s");
}
BENCHMARK(BM_Unshrink)->Unit(benchmark::kMillisecond);

// The imploded members of the legacy fixture, decoded one after the other: all of them
// (argument 0) or the text alone (argument 1).
void BM_Explode(benchmark::State& state) {
    const bool textOnly = state.range(0) == 1;
    const std::string fx = zttest::SharedFixtures("zip-legacy");
    if (fx.empty()) {
        state.SkipWithError("../shared/fixtures/zip-legacy is absent");
        return;
    }
    const auto zip = zttest::ReadFile(fx + "/Zip.implode.zip");
    struct Member {
        size_t offset, csize, size;
        uint16_t flags;
    };
    std::vector<Member> members;
    // Walks the local records from offset 0: 30 fixed bytes, the name, the extra field, then the
    // packed data. It stops at the first other signature or when fewer than 30 bytes remain.
    for (size_t p = 0; p + 30 <= zip.size() && ztarc::Get32(&zip[p]) == ztarc::kLocalSig;) {
        auto h = ztarc::LocalHeader::Load(&zip[p + 4]);
        size_t data = p + 30 + h.nameLength + h.extraLength;
        const std::string name(reinterpret_cast<const char*>(&zip[p + 30]), h.nameLength);
        const bool text = name.size() > 4 && name.substr(name.size() - 4) == ".txt";
        if (h.method == ztarc::kImploded && (text || !textOnly)) {
            members.push_back({data, h.compressedSize, h.size, h.flags});
        }
        p = data + h.compressedSize;
    }
    size_t total = 0;
    ztarc::MemorySink out(0); // one sink for all members, as the reader has
    for (auto _ : state) {
        // Restarted on each pass, so that after the loop it holds the output of one pass, which is
        // then multiplied by the iterations.
        total = 0;
        for (const auto& m : members) {
            ztarc::ArchiveInput in(zip.data() + m.offset, m.csize);
            in.BeginMember(m.csize, nullptr);
            out.data.clear();
            out.Begin(m.size);
            ztarc::Explode(in, out, m.flags, [](const std::string&) {});
            out.Flush();
            total += out.data.size();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.SetLabel(textOnly ? "text; goal >= 250 MiB/s" : "program and text");
}
BENCHMARK(BM_Explode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
