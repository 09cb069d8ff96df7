// Records what the status-line parser does outside the state.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "connection/status_parser.h"

struct FakeSink : StatusSink {
    std::vector<std::string> sent;
    std::vector<int> progress;
    std::vector<std::string> texts;
    int noops = 0;
    bool noopFails = false;
    std::string login = "root";
    std::string password = "quilvent";

    void SendLine(const std::string& text) override { sent.push_back(text); }
    void FtpNoop() override {
        ++noops;
        if (noopFails)
            throw std::runtime_error("421 No-op failed");
    }
    void SetWaitProgress(int percent) override { progress.push_back(percent); }
    void SetWaitText(const std::string& text) override { texts.push_back(text); }
    std::string LoginText() const override { return login; }
    std::string PasswordText() const override { return password; }
};
