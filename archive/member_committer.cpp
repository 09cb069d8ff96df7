/*
 * Runs a single worker thread that takes finished members from a queue and also prepares one spare
 * file ahead of demand. The mutex guards the queue, the spare and the recorded failures, but is
 * released during file work so the submitting thread can go on. Failures stay stored until Settle
 * reports them on its caller's thread.
 */
#include "member_committer.h"

#include "archive_common.h"

namespace ztarc {

namespace {
constexpr size_t kMostPending = 8; // open files held by jobs at most
} // namespace

MemberCommitter::~MemberCommitter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so the worker cannot miss it between testing its condition and
        // sleeping. Jobs already queued are still completed before the join returns.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MemberCommitter::Start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Work(); });
    }
}

bool MemberCommitter::Create(TempFile& file, const std::string& target) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ready = spareReady_;
    if (ready) {
        file = std::move(spare_);
        spareReady_ = false;
    }
    folderTarget_ = target;
    spareWanted_ = true;
    Start();
    lock.unlock();
    wake_.notify_one();
    if (ready) {
        // The spare was created for an earlier member's name; only the name changes, since the
        // folder is the same.
        file.SetTarget(target);
        return true;
    }
    return file.Create(target);
}

void MemberCommitter::Submit(Job job) {
    std::unique_lock<std::mutex> lock(mutex_);
    Start();
    // pending_ also counts the job in progress, so a ninth job waits until one of eight is
    // finished.
    done_.wait(lock, [this] { return pending_ < kMostPending; });
    jobs_.push_back(std::move(job));
    ++pending_;
    lock.unlock();
    wake_.notify_one();
}

void MemberCommitter::Settle(const std::function<void(int err)>& namingFailed) {
    std::vector<int> failures;
    std::string writeFailure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        // Swapped out so the callback runs unlocked and each failure is reported once. broken_
        // stays set, so later jobs are still dropped.
        failures.swap(namingFailures_);
        writeFailure.swap(writeFailure_);
    }
    for (int err : failures) {
        namingFailed(err);
    }
    if (!writeFailure.empty()) {
        throw EArchiveError(writeFailure, false);
    }
}

void MemberCommitter::Work() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty() || spareWanted_; });
        if (jobs_.empty() && spareWanted_ && !stop_) {
            // The next member's file, made while the reader decodes.
            spareWanted_ = false;
            const std::string target = folderTarget_;
            lock.unlock();
            TempFile spare;
            // A failure here is ignored: no spare becomes ready, and the next Create tries for
            // itself and reports the error.
            const bool made = spare.Create(target);
            lock.lock();
            if (made && !spareReady_) {
                spare_ = std::move(spare);
                spareReady_ = true;
            }
            continue;
        }
        if (jobs_.empty()) {
            spare_.Discard();
            return; // stopped, and nothing left to do
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        const bool broken = broken_;
        lock.unlock();

        int writeErr = 0, nameErr = 0;
        if (!broken) {
            // Without an offset the tail goes to the descriptor's current position, which must be
            // the end of the earlier data.
            writeErr = WriteFully(job.file.Fd(), job.tail.data(), job.tail.size());
            if (writeErr == 0) {
                if (job.timed) {
                    // Set after the write, which would otherwise change the modification time
                    // again.
                    job.file.SetTime(job.time);
                }
                nameErr = job.file.Commit(false);
            }
        }
        job.file.Discard(); // a job not committed leaves nothing

        lock.lock();
        if (writeErr != 0 && !broken_) {
            broken_ = true;
            writeFailure_ = job.name + ": " + IoErrorText(writeErr, false);
        }
        if (nameErr != 0) {
            namingFailures_.push_back(nameErr);
        }
        // Lowered only after failures are recorded, so Settle sees them all once it reads zero.
        --pending_;
        lock.unlock();
        done_.notify_all();
    }
}

} // namespace ztarc
