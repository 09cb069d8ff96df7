#include <gtest/gtest.h>

#include "connection/line_cutter.h"

namespace {

struct CutCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines; // lines handed on, the held tail flushed last
};

std::vector<std::string> Cut(const std::vector<std::string>& chunks) {
    std::string buffer;
    LineCutter cutter(buffer);
    std::vector<std::string> out;
    for (const auto& c : chunks) {
        for (auto& l : cutter.Feed(c))
            out.push_back(l);
    }
    if (auto tail = cutter.Flush())
        out.push_back(*tail);
    return out;
}

class LineCutterTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineCutterTable, Lines) {
    EXPECT_EQ(Cut(GetParam().chunks), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCutterTable,
    ::testing::Values(
        CutCase{"CrStays", {"a\r\nb"}, {"a\r", "b"}},
        CutCase{"DoubleLfIsOneEnd", {"a\n\nb"}, {"a", "b"}},
        CutCase{"TripleLfGivesEmptyLine", {"a\n\n\nb"}, {"a", "", "b"}},
        CutCase{"LeadingLf", {"\nx"}, {"", "x"}},
        CutCase{"FinalLfNoExtraLine", {"a\nb\n"}, {"a", "b"}},
        CutCase{"TextAfterNulDropped", {std::string("a\nb\0c\nd", 7), "e\n"}, {"a", "be"}},
        // A chunk boundary inside a status line or the prompt leaves it whole.
        CutCase{"CutPercentLine", {"--- Er 10", "0 %\n--- Wr"}, {"--- Er 100 %", "--- Wr"}},
        CutCase{"CutDone", {"--- DO", "NE!\r\n"}, {"--- DONE!\r"}},
        CutCase{"CutPrompt", {"ls\r\nZT", ">"}, {"ls\r", "ZT>"}},
        CutCase{"CutBetweenCrAndLf", {"a\r", "\nb"}, {"a\r", "b"}},
        CutCase{"DoubleLfAcrossChunks", {"a\n", "\nb"}, {"a", "b"}},
        CutCase{"TripleLfAcrossChunks", {"a\n\n", "\nb"}, {"a", "", "b"}},
        CutCase{"OneByteChunks", {"Z", "T", ">"}, {"ZT>"}},
        CutCase{"OneByteChunkJoinsNext", {"a", "b\nc"}, {"ab", "c"}},
        CutCase{"EmptyChunk", {"", "x\n"}, {"x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineCutter, EveryCutGivesTheSameLines) {
    const std::string text = "box login: root\r\nPassword: \r\n\n--- Er  7 %\n\n\nZT>";
    const auto whole = Cut({text});
    for (size_t cut = 1; cut < text.size(); ++cut)
        EXPECT_EQ(Cut({text.substr(0, cut), text.substr(cut)}), whole) << "cut at " << cut;
    std::vector<std::string> bytes;
    for (char c : text)
        bytes.emplace_back(1, c);
    EXPECT_EQ(Cut(bytes), whole);
}

TEST(LineCutter, TailWaitsForFlush) {
    std::string buffer;
    LineCutter cutter(buffer);
    EXPECT_TRUE(cutter.Feed("Password: ").empty());
    EXPECT_EQ(buffer, "Password: ");
    EXPECT_EQ(cutter.Flush(), "Password: ");
    EXPECT_EQ(cutter.Flush(), std::nullopt);
    // After a flush the next LF ends a line of its own.
    EXPECT_EQ(cutter.Feed("\nx\n"), (std::vector<std::string>{"", "x"}));
}

} // namespace
