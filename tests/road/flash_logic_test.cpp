// Rules of the flash page that need no window: classification, recent list, texts.
#include "flash/box_run_watch.h"
#include "flash/flash_logic.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using flash::DropKind;

namespace {

// Builds a 32-byte header from two 16-byte fields. Each part is cut to 16 bytes, and a shorter one
// leaves zero bytes behind it, because replace takes out exactly as many bytes as it puts in and
// so the length stays 32. Head("", "Compressed ROMFS") gives zeros at 0 to 15 and the signature at
// 16 to 31.
std::string Head(const std::string& first16, const std::string& second16) {
    std::string h(32, '\0');
    h.replace(0, std::min<size_t>(16, first16.size()), first16.substr(0, 16));
    h.replace(16, std::min<size_t>(16, second16.size()), second16.substr(0, 16));
    return h;
}

// The size travels apart from the head, so a row can claim a file of several megabytes without
// building one.
struct ClassifyCase {
    const char* what;
    std::string head;
    int64_t size;
    DropKind expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClassifyCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ClassifyCase& c, std::ostream* os) {
    *os << c.what;
}

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTable, Head) {
    const auto& c = GetParam();
    EXPECT_EQ(flash::ClassifyHead(c.head, c.size), c.expected) << c.what;
}

// The size limit is inclusive: 6291456 bytes (6 * 1024 * 1024) still fit, one more is TooLarge.
// The rows with a zero byte inside the text pass an explicit length to std::string, since a bare
// literal would end at that zero and the row would test something else.
INSTANTIATE_TEST_SUITE_P(
    Drop, ClassifyTable,
    ::testing::Values(
        ClassifyCase{"cramfs of exactly the partition size", Head("", "Compressed ROMFS"), 6291456,
                     DropKind::FlashImage},
        ClassifyCase{"cramfs one byte too large", Head("", "Compressed ROMFS"), 6291457,
                     DropKind::TooLarge},
        ClassifyCase{"small cramfs", Head("\x45\x3d\xcd\x28", "Compressed ROMFS"), 4096,
                     DropKind::FlashImage},
        ClassifyCase{"cramfs signature wins over a backup magic",
                     Head("ZANTROVELLE FBKP", "Compressed ROMFS"), 100, DropKind::FlashImage},
        ClassifyCase{"flash backup", Head("ZANTROVELLE FBKP", ""), 3000000, DropKind::FlashBackup},
        ClassifyCase{"image backup OE01", Head("ZNTRVL OE01 MBKP", ""), 100, DropKind::ImageBackup},
        ClassifyCase{"image backup CV01", Head("ZNTRVL CV01 MBKP", ""), 100, DropKind::ImageBackup},
        ClassifyCase{"MBKP after a zero byte is not seen", Head(std::string("AB\0MBKP", 7), ""),
                     100, DropKind::Unknown},
        ClassifyCase{"signature cut by a zero byte", Head("", std::string("Compressed\0ROMFS", 16)),
                     100, DropKind::Unknown},
        ClassifyCase{"flash magic one letter off", Head("ZANTROVELLE FBKQ", ""), 100,
                     DropKind::Unknown},
        ClassifyCase{"zeros", std::string(32, '\0'), 32, DropKind::Unknown},
        ClassifyCase{"short head", "ZANTROVELLE", 11, DropKind::Unknown}),
    [](const ::testing::TestParamInfo<ClassifyCase>& info) {
        // googletest accepts only letters, digits and underscores in a parameter name, and each
        // name must be unique. "short head" becomes "short_head", so two descriptions that differ
        // only in punctuation would clash.
        std::string name;
        // The cast below matters because std::isalnum is undefined for negative values, which a
        // plain char can hold.
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Gives each test its own directory. The process id and the test name in the path keep tests apart
// when several processes run at the same time.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("road_logic_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream is destroyed at the end of its statement, so the bytes are flushed and
    // the file is closed before the path is returned. Writing an existing name replaces the old
    // content, which the backup test relies on.
    std::string Write(const std::string& name, const std::string& bytes) {
        const auto p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    fs::path dir;
};

TEST_F(TempDir, ClassifyFileReadsHeadAndSize) {
    EXPECT_EQ(flash::ClassifyFile(Write("a.img", Head("x", "Compressed ROMFS") + "rest")),
              DropKind::FlashImage);
    // Only 16 bytes long, with the signature at offset 0 instead of 16. A file without a full
    // header is Unknown, as are a missing file and a folder.
    EXPECT_EQ(flash::ClassifyFile(Write("short.img", "Compressed ROMFS")), DropKind::Unknown);
    EXPECT_EQ(flash::ClassifyFile((dir / "missing.img").string()), DropKind::Unknown);
    EXPECT_EQ(flash::ClassifyFile(dir.string()), DropKind::Unknown); // a folder
    std::string big = Head("", "Compressed ROMFS");
    // The valid header stays in front and filler brings the file to one byte over the limit; the
    // shrink further down removes just that byte.
    big.resize(6291457, 'x');
    EXPECT_EQ(flash::ClassifyFile(Write("big.img", big)), DropKind::TooLarge);
    big.resize(6291456);
    EXPECT_EQ(flash::ClassifyFile(Write("fits.img", big)), DropKind::FlashImage);
}

TEST_F(TempDir, BackupMembersAreCheckedBeforeTheBox) {
    const std::string cramfs = Head("", "Compressed ROMFS") + std::string(100, 'c');
    // Looks at the directory anew on every call, so each expectation sees the files as the last
    // Write left them.
    auto check = [&] { return flash::CheckFlashBackupMembers(dir.string()); };
    EXPECT_FALSE(check().ok); // nothing there
    // 1835008 bytes (1792 * 1024) is the largest jimg accepted; the later step with 1835009 must
    // be refused with jimg named in the problem.
    Write("jimg", std::string(1835008, 'j'));
    EXPECT_FALSE(check().ok); // cimg missing
    Write("cimg", cramfs);
    EXPECT_TRUE(check().ok) << check().problem;
    Write("jimg", std::string(1835009, 'j'));
    EXPECT_NE(check().problem.find("jimg"), std::string::npos);
    // Brings jimg back under its limit, so that the problems expected below can come only from
    // cimg.
    Write("jimg", "j");
    // The size is fine here but there is no signature, so the problem must speak of cramfs.
    Write("cimg", std::string(200, 'c'));
    EXPECT_NE(check().problem.find("cramfs"), std::string::npos);
    // Keeps the valid header and goes one byte over 6291456, leaving size as the only reason to
    // refuse.
    std::string big = cramfs;
    big.resize(6291457, 'c');
    Write("cimg", big);
    EXPECT_NE(check().problem.find("larger"), std::string::npos);
}

TEST(RecentList, NewestFirstAtMostEightAndListedKeepsPlace) {
    flash::RecentList r;
    // Each Add puts its path in front, so the list ends as f8 down to f1 and f3 stands at index 8
    // - 3 = 5.
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(r.Add("/img/f" + std::to_string(i) + ".img"));
    EXPECT_EQ(r.Size(), 8);
    EXPECT_EQ(r.Name(0), "f8.img");
    EXPECT_FALSE(r.Add("/img/f3.img")); // listed: keeps its place
    EXPECT_EQ(r.paths[5], "/img/f3.img");
    EXPECT_TRUE(r.Add("/img/f9.img")); // ninth drops the oldest
    EXPECT_EQ(r.Size(), 8);
    EXPECT_EQ(r.paths.front(), "/img/f9.img");
    EXPECT_EQ(r.paths.back(), "/img/f2.img");
    EXPECT_EQ(r.Name(7), "f2.img");
}

// The list reads other, /b/same, /a/same. A removal by name would hit /b first, so the position
// has to decide.
TEST(RecentList, RemovalIsByPositionEvenWhenNamesRepeat) {
    flash::RecentList r;
    r.Add("/a/same.img");
    r.Add("/b/same.img");
    r.Add("/c/other.img");
    // The user selected the second "same.img" (position 2, from folder /a).
    EXPECT_TRUE(r.RemoveAt(2));
    ASSERT_EQ(r.Size(), 2);
    EXPECT_EQ(r.paths[1], "/b/same.img");
    // A lookup by name gives the first match, or -1 when there is none, as the last line checks.
    EXPECT_EQ(r.IndexOfName("same.img"), 1);
    // Two entries are left, so 2 is just past the end. A position outside the list returns false
    // and removes nothing.
    EXPECT_FALSE(r.RemoveAt(2));
    EXPECT_FALSE(r.RemoveAt(-1));
    EXPECT_TRUE(r.RemoveAt(0));
    EXPECT_TRUE(r.RemoveAt(0));
    EXPECT_EQ(r.Size(), 0);
    EXPECT_EQ(r.IndexOfName("same.img"), -1);
}

TEST(FlashTexts, PercentElapsedAndErrors) {
    EXPECT_EQ(flash::PercentLabel(42, 0), "42% (0)");
    EXPECT_EQ(flash::PercentLabel(100, 3), "100% (3)");
    EXPECT_EQ(flash::ElapsedText(0, "Time", "min", "sec"), "Time 0 min 0 sec");
    EXPECT_EQ(flash::ElapsedText(59, "T", "m", "s"), "T 0 m 59 s");
    EXPECT_EQ(flash::ElapsedText(60, "T", "m", "s"), "T 1 m 0 s");
    // 3725 = 62 * 60 + 5: minutes run past 59 and are not turned into hours.
    EXPECT_EQ(flash::ElapsedText(3725, "T", "m", "s"), "T 62 m 5 s");
    // No errors gives an empty text rather than "(0 verify errors)".
    EXPECT_EQ(flash::VerifyErrorsPart(0, "verify errors"), "");
    EXPECT_EQ(flash::VerifyErrorsPart(2, "verify errors"), "(2 verify errors)");
    EXPECT_EQ(flash::BaseName("/home/u/x y.img"), "x y.img");
    // The folder keeps its trailing slash, so folder and base name joined give the whole path
    // again.
    EXPECT_EQ(flash::FolderOf("/home/u/x y.img"), "/home/u/");
}

TEST(ErLines, EndAndFailureRecognition) {
    using flash::ErLine;
    // Reaching 100 % ends the erase, but a write ends only with "FINISHED OK!"; "Wr 100 % - OK" is
    // still Other. A trailing carriage return must not hide the match.
    const std::pair<const char*, ErLine> cases[] = {
        {"--- Er   0 %", ErLine::Other},
        {"--- Er 100 %", ErLine::EraseDone},
        {"--- Wr  99 % - OK", ErLine::Other},
        {"--- Wr 100 % - OK", ErLine::Other},
        {"--- Wr 100 % - FINISHED OK!\r", ErLine::WriteFinished},
        {"--- REBOOT ---", ErLine::Reboot},
        {"*** Wr  55 % - VERIFY ERROR!", ErLine::Verify},
        {"*** MTD ERASE FAILURE!", ErLine::EraseFailure},
        {"*** IMG SIZE=0!", ErLine::Fatal},
        {"*** MTD OPEN ERROR!", ErLine::Fatal},
        {"*** fd_ver OPEN ERROR!", ErLine::Fatal},
        {"ZT>", ErLine::Other},
    };
    for (const auto& [line, kind] : cases)
        EXPECT_EQ(flash::ClassifyErLine(line), kind) << line;
}

// DM7020 is refused although it differs from DM7000 in one digit, so the leading digits do not
// decide. An empty model is refused too.
TEST(ErLines, OnlyTheFlashFamilyIsFlashed) {
    EXPECT_TRUE(flash::ModelMayBeFlashed("DM7000 "));
    EXPECT_TRUE(flash::ModelMayBeFlashed("DM500 "));
    EXPECT_TRUE(flash::ModelMayBeFlashed("DM5620 "));
    EXPECT_FALSE(flash::ModelMayBeFlashed("DM7020 "));
    EXPECT_FALSE(flash::ModelMayBeFlashed(""));
}

TEST(BoxRunWatch, EndsPromptAndFailures) {
    BoxRunWatch w(nullptr);
    w.Line("--- Er 100 %\r");
    w.Line("--- Wr  99 % - OK\r");
    EXPECT_TRUE(w.EraseDone());
    EXPECT_FALSE(w.WriteFinished()); // 99 % is not the end of the write
    // An erase failure is counted and a verify error at 100 % does not finish the write; neither
    // of them sets the fatal line.
    for (const char* line : {"", "*** MTD ERASE FAILURE!", "*** Wr 100 % - VERIFY ERROR!"})
        w.Line(line);
    EXPECT_EQ(w.EraseFailures(), 1);
    EXPECT_TRUE(w.FatalLine().empty());
    EXPECT_FALSE(w.PromptBack());
    w.Line("--- Wr 100 % - FINISHED OK!");
    EXPECT_TRUE(w.WriteFinished());
    EXPECT_FALSE(w.Rebooting());
    // Neither an empty line nor the reboot message counts as the prompt; PromptBack turns true
    // only after "ZT>".
    w.Line("");
    w.Line("--- REBOOT ---");
    EXPECT_TRUE(w.Rebooting());
    EXPECT_FALSE(w.PromptBack());
    w.Line("ZT>");
    EXPECT_TRUE(w.PromptBack());

    // A second watch is needed because the first has already collected its flags. The fatal line
    // is kept without its carriage return.
    BoxRunWatch f(nullptr);
    f.Line("");
    f.Line("*** IMG SIZE=0!\r");
    EXPECT_EQ(f.FatalLine(), "*** IMG SIZE=0!");
}

} // namespace
