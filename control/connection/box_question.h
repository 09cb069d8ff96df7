// Where the box waits for an answer. A question of the box (its login and password questions,
// a shell prompt) is text the box prints without a line end and then waits after; the same
// word inside a finished line (a banner, a message of the day, the echo of a command) asks
// nothing. Both telnet readers, the command channel's and the terminal window's, answer only
// text that ends with the question, blanks after it aside.
#pragma once

#include <string_view>

namespace box {

// text without the blanks, tabs, CRs and LFs at its end, nor the shell's cursor query
// (ESC [ 6 n) that follows its prompt.
inline std::string_view TrimLineEnd(std::string_view text) {
    constexpr std::string_view query = "\x1b[6n";
    for (;;) {
        const size_t n = text.size();
        if (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' ||
                      text[n - 1] == '\n'))
            text.remove_suffix(1);
        else if (n >= query.size() && text.substr(n - query.size()) == query)
            text.remove_suffix(query.size());
        else
            return text;
    }
}

// Whether text ends with question, what TrimLineEnd drops after it aside.
inline bool EndsWithQuestion(std::string_view text, std::string_view question) {
    const std::string_view t = TrimLineEnd(text);
    return !question.empty() && t.size() >= question.size() &&
           t.substr(t.size() - question.size()) == question;
}

} // namespace box
