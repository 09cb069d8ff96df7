/*
 * Follows the box's dialogue line by line and moves the matching operation forward.
 * ParseStatusLine notes whether the line holds the prompt, then hands it to at most one handler,
 * chosen by which stage field in the shared state is active. Handlers advance or end their stage
 * there, and send answers, no-ops and wait-window updates through the sink. Since a stage field
 * selects the handler, resetting it also stops further lines from reaching that handler.
 */
#include "connection/status_parser.h"

#include <climits>
#include <exception>

#include "app/main_state.h"
#include "connection/box_question.h"

namespace {

bool Has(const std::string& line, const char* what) {
    return line.find(what) != std::string::npos;
}

// A tag's value: the (at most) three characters after it are "END", or hold a number.
struct TagValue {
    bool end = false;
    std::optional<int> value;
};

TagValue ReadTag(const std::string& line, size_t afterTag) {
    TagValue v;
    // Just three characters count: "Bkj 45%" yields "45%" and so 45, while text with neither END
    // nor a digit leaves both fields unset.
    const std::string text = afterTag < line.size() ? line.substr(afterTag, 3) : std::string();
    if (text == "END")
        v.end = true;
    else
        v.value = FirstNumber(text);
    return v;
}

// Progress of the flash backup and restore: the bar, and every 11th line an FTP no-op so the
// idle control connection stays open while the box tool runs. Failures of the no-op do not
// matter here: the transfer that follows reports a dead connection.
void BoxToolProgress(TForm1State& s, StatusSink& sink, int percent) {
    try {
        sink.SetWaitProgress(percent);
        if (++s.NoopCounter > 10) {
            s.NoopCounter = 0;
            sink.FtpNoop();
        }
    } catch (...) {
    }
}

void MkfsLine(TForm1State& s, StatusSink& sink, const std::string& line) {
    if (Has(line, "(y,n)"))
        sink.SendLine("y");
    if (Has(line, kBoxPrompt))
        s.MkfsPending = 0;
}

void SfdiskLine(TForm1State& s, StatusSink& sink, const std::string& line) {
    static const char* const expected[] = {
        nullptr, "part1 :", "part2 :", "part3 :", "part4 :", "[ynq]"};
    // The stage is the index of the question awaited, so questions are answered only in this
    // order. After the fifth answer the stage is 6, past the table, and only the prompt matters;
    // the range test keeps the index valid.
    if (s.SfdiskStage >= 1 && s.SfdiskStage <= 5 && Has(line, expected[s.SfdiskStage])) {
        sink.SendLine(s.SfdiskStage == 5 ? "y" : "");
        ++s.SfdiskStage;
    }
    if (Has(line, kBoxPrompt))
        s.SfdiskStage = 0;
}

void BackupLine(TForm1State& s, StatusSink& sink, const std::string& line) {
    if (Has(line, "***")) {
        // A negative stage marks the failure and, not being above 0, ends the parsing of backup
        // lines.
        s.BackupStage = -1;
        return;
    }
    size_t pos = line.find("Bkj ");
    // Both tags are four characters long with their space, so the value starts at pos + 4 for
    // either.
    if (pos == std::string::npos)
        pos = line.find("Bkc ");
    if (pos == std::string::npos)
        return;
    const TagValue v = ReadTag(line, pos + 4);
    if (v.end)
        ++s.BackupStage;
    else if (v.value)
        BoxToolProgress(s, sink, *v.value);
}

void RestoreLine(TForm1State& s, StatusSink& sink, const std::string& line) {
    // Has to be tested before the plain "***", which it contains: a RecW error is counted and the
    // restore goes on, while any other "***" line ends it.
    if (Has(line, "*** RecW")) {
        ++s.VerifyErrorCount;
    } else if (Has(line, "***")) {
        s.RestoreStage = -1;
        return;
    }
    static const char* const tags[] = {nullptr, "RejX ", "RejW ", "RecX ", "RecW "};
    if (s.RestoreStage >= 1 && s.RestoreStage <= 4) {
        // Only the tag of the current stage is looked for; progress of another stage is ignored.
        // At stage 4, "*** RecW 37" adds an error above and still shows 37 here.
        const size_t pos = line.find(tags[s.RestoreStage]);
        if (pos != std::string::npos) {
            const TagValue v = ReadTag(line, pos + 5);
            if (v.end)
                ++s.RestoreStage;
            else if (v.value)
                BoxToolProgress(s, sink, *v.value);
        }
    }
    if (Has(line, "REBOOT"))
        s.RestoreStage = 5;
}

void TarLine(TForm1State& s, StatusSink& sink, const std::string& line) {
    // A failed no-op is held until the prompt has been checked; thrown at once, it could leave
    // TarStage set after the command has ended. DeliverLines catches it later and shows it.
    std::exception_ptr failed;
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos) {
        ++s.TarLineCount;
        std::string name = line.substr(slash + 1);
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        // A path ending in a slash has no name after it: the line is counted but the text shown
        // stays.
        if (!name.empty())
            sink.SetWaitText(name);
        if (++s.NoopCounter > 10) {
            s.NoopCounter = 0;
            try {
                sink.FtpNoop();
            } catch (...) {
                failed = std::current_exception();
            }
        }
    }
    if (Has(line, kBoxPrompt))
        s.TarStage = 0;
    if (failed)
        std::rethrow_exception(failed);
}

void InstallLine(TForm1State& s, StatusSink& sink, const std::string& line) {
    // Either error marker sets the step to 0, so the switch below does nothing and later lines no
    // longer come here; InstallPhase keeps which error it was.
    if (Has(line, "*** ERR")) {
        s.InstallPhase = 255;
        s.InstallStep = 0;
    }
    if (Has(line, "*** CPERR")) {
        s.InstallPhase = 254;
        s.InstallStep = 0;
    }
    switch (s.InstallStep) {
    case 1:
        if (Has(line, "--- CPY")) {
            // The fields move on before the no-op, which may throw, so a failed no-op does not
            // hold the install at this step.
            s.ProgressTicks += 15;
            s.InstallPhase = 1;
            s.InstallStep = 2;
            sink.FtpNoop();
        }
        break;
    case 2:
        if (Has(line, "--- UNC")) {
            s.ProgressTicks += 30;
            s.InstallPhase = 2;
            s.InstallStep = 3;
            sink.FtpNoop();
        }
        break;
    case 3:
        if (Has(line, "--- DONE"))
            s.InstallStep = 0;
        // Seen only up to the line that holds DONE, because step 0 ends the parsing.
        if (Has(line, "*** NOINI"))
            s.InstallPhase = 127;
        break;
    default:
        break;
    }
}

void FlashLine(TForm1State& s, const std::string& line) {
    // The line is not finished with: "*** Wr 12" counts an error and also sets the percentage to
    // 12.
    if (Has(line, "*** Wr"))
        ++s.VerifyErrorCount;
    size_t pos = line.find("Er ");
    if (pos == std::string::npos)
        pos = line.find("Wr ");
    if (pos == std::string::npos)
        return;
    if (auto v = FirstNumber(pos + 3 < line.size() ? line.substr(pos + 3, 3) : std::string()))
        s.FlashPercent = *v;
}

} // namespace

std::optional<int> FirstNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && !(text[i] >= '0' && text[i] <= '9'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value stays far below the range of long long however many
        // digits follow.
        if (value > INT_MAX)
            return std::nullopt;
    }
    return int(value);
}

namespace {

// The box waits after this line for the answer to question.
bool Asks(const TForm1State& s, const std::string& line, const char* question) {
    // LineOpen excludes a line that ended in LF, so a banner that merely contains the question's
    // words gets no answer.
    return s.LineOpen && box::EndsWithQuestion(line, question);
}

} // namespace

bool EndsWithBoxQuestion(const std::string& text) {
    // TnCnx1DataAvailable hands on such a tail at once; other unfinished text waits for the quiet
    // timer.
    return box::EndsWithQuestion(text, kBoxPrompt) || box::EndsWithQuestion(text, "login:") ||
           box::EndsWithQuestion(text, "Password:");
}

void LoginDialogueLine(TForm1State& s, StatusSink& sink, const std::string& line) {
    switch (s.LoginStep) {
    case 1: {
        const std::string login = sink.LoginText();
        if (!s.LoginAnswered) {
            if (Asks(s, line, "login:")) {
                sink.SendLine(login);
                s.LoginAnswered = true;
            }
        } else if (!login.empty() && line.find(login) != std::string::npos) {
            // The echo of the user name, on a line after the question (which may hold the
            // name too), moves on; an empty name is found in no line.
            s.LoginStep = 2;
        }
        break;
    }
    case 2:
        // A box that asks no password gets a harmless command instead.
        sink.SendLine(Asks(s, line, "Password:") ? sink.PasswordText() : std::string("echo"));
        s.LoginStep = 3;
        break;
    case 3:
        sink.SendLine(std::string("PS1=\"") + kBoxPrompt + "\"");
        s.LoginStep = 4;
        break;
    case 4:
        // Clearing LoginPending ends the wait in TELNETConnect, which reads LoggedIn for the
        // outcome.
        if (Has(line, "incorrect")) {
            s.LoggedIn = false;
            s.LoginPending = false;
        } else if (Has(line, kBoxPrompt) && !Has(line, "PS1")) {
            // The echo of the PS1 command holds the prompt text too.
            s.LoggedIn = true;
            s.LoginPending = false;
        }
        break;
    default:
        break;
    }
}

void ParseStatusLine(TForm1State& s, StatusSink& sink, const std::string& line) {
    // Set before the handlers run: an answer sent through TelnetString clears it again, and that
    // clearing has to last.
    s.PromptSeen = Has(line, kBoxPrompt);
    // The order is the priority: when several fields are active, the first match takes the line
    // and the others do not see it.
    if (s.LoginPending)
        LoginDialogueLine(s, sink, line);
    else if (s.MkfsPending > 0)
        MkfsLine(s, sink, line);
    else if (s.SfdiskStage > 0)
        SfdiskLine(s, sink, line);
    else if (s.BackupStage > 0)
        BackupLine(s, sink, line);
    else if (s.RestoreStage > 0)
        RestoreLine(s, sink, line);
    else if (s.TarStage > 0)
        TarLine(s, sink, line);
    else if (s.InstallStep != 0)
        InstallLine(s, sink, line);
    else if (s.FlashParsing)
        FlashLine(s, line);
}
