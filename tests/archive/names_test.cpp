/*
 * Checks the wildcard comparison, path splitting, mask matching and path expansion of names.h. The
 * mask tables are run with the arguments in both orders, because either text may hold the mask.
 * For the wildcard comparison, random short texts also pit the fast version against a slow
 * recursive model of the same rule, and a mask full of stars guards its running time. The last
 * test resolves relative paths against the current folder before it matches them, so its expected
 * values are built at run time.
 */
#include "names.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The comparison exactly as the rule reads, by recursion over single-byte texts; the fast
// version must agree with it everywhere.
bool ReferenceMatch(const std::string& a, const std::string& b) {
    auto allStars = [](const std::string& s, size_t from) {
        // An exhausted text passes too: with from equal to the size the search gives npos, so a
        // tail of no characters counts as all stars.
        return s.find_first_not_of('*', from) == std::string::npos;
    };
    if (a.empty() && b.empty()) {
        return true;
    }
    if (a.empty() || b.empty()) {
        return a.empty() ? allStars(b, 0) : allStars(a, 0);
    }
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // This test stands before the star branches, so a "?" facing a "*" uses up exactly one
        // character of each text.
        if (a[i] == '?' || b[j] == '?') {
            ++i, ++j;
        } else if (a[i] == '*') {
            if (i == a.size() - 1) {
                return true;
            }
            // Tries each tail of b for the text after the star. The empty tail may be left out:
            // only a rest made of stars could match it, and such a rest already matches at k = j.
            for (size_t k = j; k < b.size(); ++k) {
                if (ReferenceMatch(a.substr(i + 1), b.substr(k))) {
                    return true;
                }
            }
            return false;
        } else if (b[j] == '*') {
            // Reached only when a[i] is no star, so where both texts have one, the star in a is
            // expanded first. This is why the result can depend on the order of the arguments.
            if (j == b.size() - 1) {
                return true;
            }
            for (size_t k = i; k < a.size(); ++k) {
                if (ReferenceMatch(a.substr(k), b.substr(j + 1))) {
                    return true;
                }
            }
            return false;
        } else if (std::toupper(a[i]) == std::toupper(b[j])) {
            ++i, ++j;
        } else {
            return false;
        }
    }
    // One text is used up here; the other may have nothing but stars left. "ab" against "abc"
    // leaves "c" and fails.
    return i == a.size() ? allStars(b, j) : allStars(a, i);
}

TEST(FoldUpper, AsciiAndTheTwentyTwoLetters) {
    const std::u32string lower = U"abcxyzüéďäčěĺľžôöůýťáíóúňšřŕ";
    const std::u32string upper = U"ABCXYZÜÉĎÄČĚĹĽŽÔÖŮÝŤÁÍÓÚŇŠŘŔ";
    for (size_t k = 0; k < lower.size(); ++k) {
        EXPECT_EQ(FoldUpper(lower[k]), upper[k]) << k;
        // A capital must map to itself, so folding twice gives the same as folding once.
        EXPECT_EQ(FoldUpper(upper[k]), upper[k]) << k;
    }
    // Outside the table nothing folds, not even other Latin letters.
    for (char32_t c : std::u32string(U"1*?ßàłż ")) {
        EXPECT_EQ(FoldUpper(c), c);
    }
}

// The expected result holds for both argument orders; the wildcard and the file mask tables share
// this type.
struct MatchCase {
    const char* a;
    const char* b;
    bool expected;
};

TEST(WildcardMatch, TableOfCasesBothWays) {
    const MatchCase cases[] = {
        {"*", "", true},
        {"a*", "a", true},
        {"*c", "abc", true},
        {"*?", "x", true},
        {"?", "*", true},
        {"Q", "q", true},
        {"čšž", "ČŠŽ", true},
        {"ŕ", "Ŕ", true},
        {"", "", true},
        {"***", "", true},
        {"a?c", "abc", true},
        {"*b*", "abc", true},
        {"a*b*c", "a*c", true},
        {"*", "*?*a", true},
        {"x*y", "x", false},
        {"*x*", "", false},
        {"ab", "abc", false},
        {"?", "", false},
        {"?", "ab", false},
        {"ł", "Ł", false},
        {"é", "e", false},
        {"a*", "b", false},
        {"*.txt", "notes.txt", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardMatch(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(WildcardMatch(c.b, c.a), c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

// Read literally the rule can depend on the order when both texts hold stars; a match either
// way counts.
TEST(WildcardMatch, IsTheRuleEitherWayRound) {
    std::mt19937 rng(7);
    // Few characters make matches frequent, and the pair a/A exercises case folding. The index
    // stays below 5, so the terminating zero is never picked.
    const char alphabet[] = "abA*?";
    auto random = [&] {
        std::string s(rng() % 7, ' ');
        for (char& ch : s) {
            ch = alphabet[rng() % 5];
        }
        return s;
    };
    for (int n = 0; n < 20000; ++n) {
        std::string a = random(), b = random();
        bool r = WildcardMatch(a, b);
        ASSERT_EQ(r, ReferenceMatch(a, b) || ReferenceMatch(b, a))
            << '"' << a << "\" vs \"" << b << '"';
        ASSERT_EQ(r, WildcardMatch(b, a)) << '"' << a << "\" vs \"" << b << '"';
        if (b.find_first_of("*?") == std::string::npos) { // a mask against a plain name
            // With wildcards in a alone the order cannot matter, so a single call of the model
            // must agree.
            ASSERT_EQ(r, ReferenceMatch(a, b)) << '"' << a << "\" vs \"" << b << '"';
        }
    }
}

TEST(WildcardMatch, ManyStarsStayFast) {
    // Backtracking would take longer than the universe; the table takes microseconds.
    std::string mask;
    // The text holds no "b", so the first comparison fails only after all placements of the 60
    // "*a" groups are ruled out.
    for (int k = 0; k < 60; ++k) {
        mask += "*a";
    }
    mask += "*b";
    const std::string text(400, 'a');
    EXPECT_FALSE(WildcardMatch(mask, text));
    EXPECT_TRUE(WildcardMatch(mask, text + "b"));
    EXPECT_FALSE(WildcardMatch(text, mask));
}

// The base name ends at the first dot, while the extension starts after the last one and is cut to
// three letters, not bytes: "b.c.defgh" gives "b" and "def", and "čšžx" gives "čšž".
TEST(SplitPath, Parts) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* base;
        const char* ext;
    } cases[] = {
        {"/tmp/zttmp/cimg", "/tmp/zttmp", "cimg", "cimg", ""},
        {"/a/b.c.defgh", "/a", "b.c.defgh", "b", "def"},
        {"plain.txt", "", "plain.txt", "plain", "txt"},
        {"/x.y/z", "/x.y", "z", "z", ""},
        {"/d/.hidden", "/d", ".hidden", "", "hid"},
        {"/d/file.", "/d", "file.", "file", ""},
        {"/d/a.čšžx", "/d", "a.čšžx", "a", "čšž"},
        {"/", "", "", "", ""},
    };
    for (const auto& c : cases) {
        PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.fileName, c.name) << c.path;
        EXPECT_EQ(p.baseName, c.base) << c.path;
        EXPECT_EQ(p.extension, c.ext) << c.path;
    }
}

TEST(FileMaskMatch, TableOfCasesBothWays) {
    const MatchCase cases[] = {
        {"/tmp/zttmp/*.*", "/tmp/zttmp/cimg", true},
        {"/tmp/zttmp/*.*", "/tmp/zttmp/img.tar.gz", true},
        {"/t/backup.tar", "/t/backup.tarball", true},      // three letters of the extension
        {"/t/backup.2024.ztz", "/t/backup.old.ztz", true}, // only the middle differs
        {"/t/BACKUP.ZTZ", "/t/backup.ztz", true},
        {"/t/backup.ztz", "/t/backup.zip", false},
        {"/t/Sub/cimg", "/t/sub/cimg", false}, // folders compare with case
        {"/tmp/zttmp/*.*", "/tmp/zttmp/sub/cimg", false},
        {"/tmp/zttmp/*.*", "/tmp/cimg", false},
        {"/t/c?mg", "/t/cimg", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileMaskMatch(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(FileMaskMatch(c.b, c.a), c.expected) << c.b << " vs " << c.a;
    }
}

TEST(ExpandPath, AgainstTheCurrentFolder) {
    std::string cwd = ExpandPath(".");
    // In the root folder the result is "/", and adding "/cimg" to it would give two slashes.
    if (cwd == "/") {
        cwd.clear();
    }
    EXPECT_EQ(ExpandPath("cimg"), cwd + "/cimg");
    EXPECT_EQ(ExpandPath("/a/b/../c/./d"), "/a/c/d");
    EXPECT_TRUE(FileMaskMatch(ExpandPath("*.*"), ExpandPath("cimg")));
    EXPECT_FALSE(FileMaskMatch(ExpandPath("*.*"), ExpandPath("../cimg")));
    EXPECT_FALSE(FileMaskMatch(ExpandPath("*.*"), ExpandPath("sub/cimg")));
}

} // namespace
