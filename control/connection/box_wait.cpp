/*
 * Runs a wait as a loop of passes over the caller's hooks, and sorts failures into those that end
 * an operation and those that merely answer a probe. BoxActivity swaps its values into the shared
 * TForm1State and puts the earlier ones back on destruction, so nested activities must end in
 * reverse order. SilenceLimit reads the factor in force at the moment of the call.
 */
#include "connection/box_wait.h"

#include <algorithm>
#include <utility>

#include "app/main_state.h"
#include "net/idftp.h"

namespace conn {

namespace {

std::string WithActivity(std::string text, const std::string& activity) {
    if (!activity.empty())
        text += " " + activity;
    return text;
}

} // namespace

EConnectionLost::EConnectionLost(const std::string& activity)
    : EBoxGone(WithActivity("The connection to the box was lost while waiting for it to answer.",
                            activity)) {}

EBoxSilent::EBoxSilent(int seconds, const std::string& activity)
    : EBoxGone(WithActivity("The box has not answered for " + std::to_string(seconds) +
                                " seconds, so the program stopped waiting for it.",
                            activity.empty() ? "Check that the box is switched on and on the "
                                               "network, then try again."
                                             : activity)) {}

EOperationStopped::EOperationStopped()
    : std::runtime_error("The operation was stopped because the program is closing.") {}

WaitEnd RunBoxWait(const WaitHooks& h, int limitMs, int silenceMs) {
    const int64_t start = h.nowMs();
    bool alive = true;
    for (;;) {
        // Asked first, so success wins over every other end in the same round, and a wait already
        // fulfilled returns without a pass.
        if (h.done())
            return WaitEnd::Done;
        if (!alive)
            return WaitEnd::Dropped;
        if (h.stop && h.stop())
            return WaitEnd::Stopped;
        const int64_t now = h.nowMs();
        // With a start at 50000, a last input at 10000 and a limit of 30000, the wait turns silent
        // only after 80000. When both limits have passed, Silent is reported, not TimedOut.
        if (silenceMs > 0 && now - std::max(start, h.inputMs()) > silenceMs)
            return WaitEnd::Silent;
        if (limitMs > 0 && now - start > limitMs)
            return WaitEnd::TimedOut;
        alive = h.pass();
    }
}

namespace {

// A flash must never be left half written: a stop asked for before its writing begins ends the
// operation here, before the tool that writes is started; once it runs, a stop waits for it.
TForm1State& RefuseWritingAfterStop(TForm1State& s, bool writing) {
    if (writing && s.StopRequested)
        throw EOperationStopped();
    return s;
}

} // namespace

// s_ is declared first and so initialized first: a refusal throws before the exchanges touch the
// state, and no destructor runs to restore anything.
BoxActivity::BoxActivity(TForm1State& s, std::string text, bool writing, int silenceFactor)
    : s_(RefuseWritingAfterStop(s, writing)),
      text_(std::exchange(s.BoxActivityText, std::move(text))),
      writing_(std::exchange(s.BoxBeingWritten, writing)),
      silenceFactor_(std::exchange(s.SilenceFactor, silenceFactor)) {}

BoxActivity::~BoxActivity() {
    s_.BoxActivityText = std::move(text_);
    s_.BoxBeingWritten = writing_;
    s_.SilenceFactor = silenceFactor_;
}

int SilenceLimit(const TForm1State& s) {
    // A factor of zero or less counts as 1, so it cannot switch the silence check off.
    return s.SilenceLimitMs * std::max(1, s.SilenceFactor);
}

// The bare throw needs an exception in flight; called outside a handler it would terminate the
// program.
void RethrowIfOperationEnds() {
    try {
        throw;
    } catch (const EBoxGone&) {
        throw;
    } catch (const EOperationStopped&) {
        throw;
    } catch (const EIdTimeout&) {
        throw;
    } catch (...) {
    }
}

bool Probe(const std::function<void()>& probe) {
    try {
        probe();
        return true;
    } catch (...) {
        RethrowIfOperationEnds();
        return false;
    }
}

} // namespace conn
