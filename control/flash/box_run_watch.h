// Watches the lines of the shell output while a tool runs on the box: the end and failure
// lines of er, the shell prompt coming back (the tool has ended) and the telnet connection
// closing. The lines are those the command channel cut for the line parser, which keeps
// reading them for progress and stages; this only tells the waits when to stop.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <string>

class TForm1;

class BoxRunWatch : public QObject {
    Q_OBJECT
public:
    // Starts watching every line the main window's connection receives from now on.
    explicit BoxRunWatch(TForm1* form);
    ~BoxRunWatch() override;

    bool PromptBack() const { return promptBack_; }
    bool Closed() const { return closed_; }
    bool EraseDone() const { return eraseDone_; }
    bool WriteFinished() const { return writeFinished_; }
    bool Rebooting() const { return rebooting_; }
    int EraseFailures() const { return eraseFailures_; }
    // First fatal "***" line of er (neither a verify error nor an erase failure), or empty.
    const std::string& FatalLine() const { return fatalLine_; }

    // One line of output, without its line feed (also used by tests).
    void Line(const std::string& line);

private:
    QMetaObject::Connection data_, closedConn_;
    bool promptBack_ = false;
    bool closed_ = false;
    bool eraseDone_ = false;
    bool writeFinished_ = false;
    bool rebooting_ = false;
    int eraseFailures_ = 0;
    std::string fatalLine_;
};
