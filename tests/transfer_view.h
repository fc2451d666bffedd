// A front end for the transfer that records what the transfer does to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "unit_Transfer.h"

class TRecordingView : public unit_Transfer::TTransferView {
public:
    std::u16string CommText() override { return Port; }
    std::u16string SendStyle() override { return Style; }
    void SetSendStyle(const std::u16string& caption) override { Style = caption; }
    void SetSendStyleEnabled(bool enabled) override { StyleEnabled = enabled; }
    std::u16string StationDigit(int slot) override { return Digits[slot]; }
    void SetStationDigit(int slot, const std::u16string& caption, bool enabled) override {
        Digits[slot] = caption;
        DigitEnabled[slot] = enabled;
    }
    void SetProgress(int position) override {
        Progress = position;
        ProgressSeen.push_back(position);
    }
    void ProcessMessages() override {
        if (OnProcessMessages) OnProcessMessages(Progress);
    }
    void ShowMessage(const std::u16string& text) override {
        Messages.push_back(text);
        MessageTimes.push_back(platform::GetTickCount());
    }
    void CloseCommPanel() override {
        CommPanelShown = false;
        SetupEnabled = true;
    }
    void SendLogWaiting(const std::u16string&) override { LogWaitTimes.push_back(platform::GetTickCount()); }

    // "12AB" as read left to right on the screen.
    void SetStation(const std::u16string& hhhh) {
        for (int slot = 1; slot <= 4; ++slot) Digits[slot] = hhhh.substr(4 - slot, 1);
    }

    std::u16string Port = u"Not Comm";
    std::u16string Style = u"All";
    bool StyleEnabled = true;
    std::u16string Digits[5] = {u"", u"F", u"F", u"F", u"F"};
    bool DigitEnabled[5] = {};
    int Progress = 0;
    std::vector<int> ProgressSeen;
    std::vector<std::u16string> Messages;
    std::vector<uint32_t> MessageTimes;  // the tick count at each message
    std::vector<uint32_t> LogWaitTimes;  // the tick count at each "waiting for the send log"
    bool CommPanelShown = true;
    bool SetupEnabled = false;
    // Runs where pending window messages are processed, with the progress position.
    std::function<void(int progress)> OnProcessMessages;
};
