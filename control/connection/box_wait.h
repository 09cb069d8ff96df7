// How the program waits on the box. Every wait (a prompt, a tool's stage, a login) runs one
// rule: process events a pass at a time until what it waits for holds, and end as soon as the
// connection is gone, the box has sent nothing for the silence limit, the caller's own limit
// has passed, or the user asked to stop. The messages of those ends say what the box was
// doing, which the operation notes with a BoxActivity for the part it is in.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

struct TForm1State;

namespace conn {

// Nothing from the box for this long ends a wait, unless the operation knows the box works
// silently for longer.
inline constexpr int kSilenceLimitMs = 30000;

// The box went away or stopped answering while the program waited on it.
class EBoxGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The telnet connection ended during a wait. activity: what the box was doing (may be empty).
class EConnectionLost : public EBoxGone {
public:
    explicit EConnectionLost(const std::string& activity = {});
};

// Nothing came from the box for seconds during a wait.
class EBoxSilent : public EBoxGone {
public:
    EBoxSilent(int seconds, const std::string& activity);
};

// The user asked the running operation to stop (by closing the window).
class EOperationStopped : public std::runtime_error {
public:
    EOperationStopped();
};

enum class WaitEnd { Done, TimedOut, Dropped, Silent, Stopped };

// What a wait runs on; the main window gives the real ones, tests their own.
struct WaitHooks {
    std::function<bool()> done;       // what the wait is for; checked before every pass
    std::function<bool()> pass;       // handles events for one pass; false once disconnected
    std::function<int64_t()> nowMs;   // a monotonic clock
    std::function<int64_t()> inputMs; // when the box last sent anything (same clock)
    std::function<bool()> stop;       // the user asked to stop
};

// Runs the passes of one wait. limitMs > 0 ends it with TimedOut once that long has passed;
// silenceMs > 0 ends it with Silent once nothing has come from the box for that long (counted
// from the later of the last input and the start of the wait). After a pass that found the
// connection gone, done() is asked once more, so the box's last words still count.
WaitEnd RunBoxWait(const WaitHooks& hooks, int limitMs, int silenceMs);

// While it lives, the box is doing what text says: the message of a wait that ends because the
// box went away names it. writing marks a time at which the box must not be left (its flash is
// being written): a stop asked for earlier throws EOperationStopped before it begins, and
// one asked for while it lives waits for its end; silenceFactor lengthens the silence limit where
// the box is known to work silently for longer. Restores what was noted before at its end.
class BoxActivity {
public:
    BoxActivity(TForm1State& s, std::string text, bool writing = false, int silenceFactor = 1);
    ~BoxActivity();
    BoxActivity(const BoxActivity&) = delete;
    BoxActivity& operator=(const BoxActivity&) = delete;

private:
    TForm1State& s_;
    std::string text_;
    bool writing_;
    int silenceFactor_;
};

// The silence limit in force: the state's limit times the activity's factor.
int SilenceLimit(const TForm1State& s);

// Inside a catch block: rethrows the error in flight when it ends the operation (the box went
// away or fell silent, its FTP server stopped answering, a stop was asked for); returns for any
// other error, which a probe takes for its answer.
void RethrowIfOperationEnds();

// Runs a probe; true when it went through, false when it failed in a way that is its answer.
// Errors that end the operation go on (RethrowIfOperationEnds).
bool Probe(const std::function<void()>& probe);

} // namespace conn
