// Completes extracted members on a second thread: the last block of a member's data is
// written, its time set and its name given while the reader decodes the next member. Jobs
// are done in the order given; after a write failure the later ones are dropped, as if the
// extraction had stopped there. Between jobs it makes the next member's file ready, so the
// reader need not wait for the folder either.
#pragma once

#include "file_util.h"

#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ztarc {

class MemberCommitter {
public:
    struct Job {
        TempFile file;
        std::vector<uint8_t> tail; // the data not written yet
        bool timed = false;
        std::time_t time = 0;
        std::string name; // for the failure text
    };

    MemberCommitter() = default;
    ~MemberCommitter();
    MemberCommitter(const MemberCommitter&) = delete;
    MemberCommitter& operator=(const MemberCommitter&) = delete;

    // The file for a member to be written as target (in the folder of every member): the one
    // made ready, or else made now; false with errno set when the folder refuses it.
    bool Create(TempFile& file, const std::string& target);
    void Submit(Job job);
    // Waits for every job given; passes the errno value of each failed naming, in order, to
    // namingFailed, then throws EArchiveError for a write failure.
    void Settle(const std::function<void(int err)>& namingFailed);

private:
    void Work();
    void Start();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;
    size_t pending_ = 0;
    bool stop_ = false;
    bool broken_ = false;
    std::string writeFailure_;
    std::vector<int> namingFailures_;
    std::string folderTarget_; // a name in the members' folder; empty until the first member
    bool spareWanted_ = false;
    bool spareReady_ = false;
    TempFile spare_;
    std::thread thread_;
};

} // namespace ztarc
