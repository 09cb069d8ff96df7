#include "names.h"

#include <filesystem>
#include <vector>

namespace {

// The Czech and Slovak letters of code page 1250 that fold, lower case and upper case at
// the same position.
constexpr char32_t kLower[] = {U'ü', U'é', U'ď', U'ä', U'č', U'ě', U'ĺ', U'ľ', U'ž', U'ô', U'ö',
                               U'ů', U'ý', U'ť', U'á', U'í', U'ó', U'ú', U'ň', U'š', U'ř', U'ŕ'};
constexpr char32_t kUpper[] = {U'Ü', U'É', U'Ď', U'Ä', U'Č', U'Ě', U'Ĺ', U'Ľ', U'Ž', U'Ô', U'Ö',
                               U'Ů', U'Ý', U'Ť', U'Á', U'Í', U'Ó', U'Ú', U'Ň', U'Š', U'Ř', U'Ŕ'};
static_assert(std::size(kLower) == 22 && std::size(kUpper) == 22);

// Decodes UTF-8 into code points. A byte that does not start a well-formed sequence becomes
// U+DC00 + byte, so every input keeps one distinct value per character and never folds.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok) {
            static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (!ok) {
            out.push_back(0xDC00 + b);
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}

bool AllStars(const char32_t* p, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        if (p[k] != U'*') {
            return false;
        }
    }
    return true;
}

} // namespace

char32_t FoldUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') {
        return c - U'a' + U'A';
    }
    for (size_t k = 0; k < std::size(kLower); ++k) {
        if (kLower[k] == c) {
            return kUpper[k];
        }
    }
    return c;
}

// The comparison is defined recursively on the rests A[i..] and B[j..]:
//   "?" on either side takes one character of each (also a "*" of the other side);
//   a "*" of A that is not A's last character tries the rest of A after it against every
//   non-empty rest of B from j on (a last "*" matches whatever remains);
//   then the same for a "*" of B; other characters compare by their folds.
// Evaluated bottom-up over all (i, j) with running ORs over the tried rests, so many stars
// cost no more than plain characters.
namespace {

bool MatchOneWay(const std::u32string& a, const std::u32string& b) {
    const size_t n = a.size(), m = b.size();
    if (n == 0 || m == 0) {
        return n == 0 ? AllStars(b.data(), m) : AllStars(a.data(), n);
    }
    // Rows i+1 (next*) and i (cur*), each indexed by j in 0..m.
    // match[j] = M(i, j); rowOr[j] = OR of M(i, k) for j <= k < m;
    // colOr[j] = OR of M(k, j) for i <= k < n.
    std::vector<char> nextMatch(m + 1), nextRowOr(m + 1), nextColOr(m + 1);
    std::vector<char> curMatch(m + 1), curRowOr(m + 1), curColOr(m + 1);
    // Row i = n: A used up, the rest of B must be stars.
    for (size_t j = m + 1; j-- > 0;) {
        nextMatch[j] = AllStars(b.data() + j, m - j);
        nextRowOr[j] = j < m && (nextMatch[j] || nextRowOr[j + 1]);
        nextColOr[j] = 0;
    }
    for (size_t i = n; i-- > 0;) {
        // Column j = m: B used up, the rest of A must be stars.
        curMatch[m] = AllStars(a.data() + i, n - i);
        curRowOr[m] = 0;
        curColOr[m] = curMatch[m] || nextColOr[m];
        for (size_t j = m; j-- > 0;) {
            bool r;
            if (a[i] == U'?' || b[j] == U'?') {
                r = nextMatch[j + 1];
            } else if (a[i] == U'*') {
                r = i == n - 1 || nextRowOr[j];
            } else if (b[j] == U'*') {
                // Rests of A from i on against B after the star: M(k, j+1) for i <= k < n.
                r = j == m - 1 || curColOr[j + 1];
            } else {
                r = FoldUpper(a[i]) == FoldUpper(b[j]) && nextMatch[j + 1];
            }
            curMatch[j] = r;
            curRowOr[j] = r || curRowOr[j + 1];
            curColOr[j] = r || nextColOr[j];
        }
        std::swap(curMatch, nextMatch);
        std::swap(curRowOr, nextRowOr);
        std::swap(curColOr, nextColOr);
    }
    return nextMatch[0];
}

} // namespace

// Taken literally the rule favours A's stars, so with stars on both sides it can depend on
// the order ("*" against "*?*a"); a match either way counts, which keeps it symmetric.
bool WildcardMatch(std::string_view as, std::string_view bs) {
    const std::u32string a = Decode(as);
    const std::u32string b = Decode(bs);
    return MatchOneWay(a, b) || MatchOneWay(b, a);
}

PathParts SplitPath(std::string_view path) {
    PathParts p;
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        p.fileName = std::string(path);
    } else {
        p.folder = std::string(path.substr(0, slash));
        p.fileName = std::string(path.substr(slash + 1));
    }
    size_t firstDot = p.fileName.find('.');
    p.baseName = p.fileName.substr(0, firstDot);
    size_t lastDot = p.fileName.rfind('.');
    if (lastDot != std::string::npos) {
        // Up to three characters, not bytes: a letter outside ASCII counts once.
        std::string_view rest = std::string_view(p.fileName).substr(lastDot + 1);
        size_t end = 0;
        for (int chars = 0; chars < 3 && end < rest.size(); ++chars) {
            ++end;
            while (end < rest.size() && (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80) {
                ++end;
            }
        }
        p.extension = std::string(rest.substr(0, end));
    }
    return p;
}

bool FileMaskMatch(std::string_view x, std::string_view y) {
    const PathParts px = SplitPath(x);
    const PathParts py = SplitPath(y);
    return WildcardMatch(px.baseName, py.baseName) && WildcardMatch(px.extension, py.extension) &&
           px.folder == py.folder;
}

std::string ExpandPath(std::string_view path) {
    namespace fs = std::filesystem;
    fs::path p{std::string(path)};
    if (p.is_relative()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        p = ec ? fs::path("/") / p : cwd / p;
    }
    std::string s = p.lexically_normal().string();
    if (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}
