#pragma once
// A renderer and a media server as a remote player sees them through its link,
// scripted: the renderer plays what it is given for a scripted time (states by
// time since Play) and answers each action after a real delay; the server knows
// the objects of some files. With a clock of virtual milliseconds that the
// player's pauses move on, and a record of what the user would be told.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Records/DBObjectID.h"
#include "desktop/Remote/ActionResultSink.h"
#include "desktop/Remote/RemotePlayerLink.h"
#include "desktop/Remote/RemotePlayerUi.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "platform/upnp/DeviceData.h"

namespace tsm::test {

constexpr const char* kRendererUUID = "5ca1ab1e-0000-4000-8000-000000000b01";

// Virtual milliseconds: the thread's pauses move it on at once, as fast as the
// thread runs, so a test that looks at a state at a real moment would race it. A
// test holds the clock at a time instead: a pause that would pass it waits (for
// real, ending on a stop request) until HoldAt moves the time or Release lets go.
struct VirtualClock {
    std::atomic<uint32_t> now{1000};
    std::atomic<uint64_t> hold{UINT64_MAX};
    // The wait for a renderer's answer is real time: the scripted answers come from threads of their own.
    std::atomic<int> actionWaitMs{CThreadRemotePlayer::kActionWaitMs};
    void HoldAt(uint32_t time) { hold = time; }
    void Release() { hold = UINT64_MAX; }
    CThreadRemotePlayer::Clock Make() {
        return {[this] { return now.load(); },
                [this](CThreadRemotePlayer& player, int ms) {
                    while (uint64_t{now.load()} + static_cast<uint64_t>(ms) > hold.load())
                        if (!player.SleepOrQuit(5)) return;
                    // No yield: under load a yield gives the processor away for a whole time
                    // slice, and the thousands of 1 ms pauses of a played file took minutes.
                    now += static_cast<uint32_t>(ms);
                },
                [this] { return actionWaitMs.load(); }};
    }
};

// Delays are real milliseconds (negative: no answer).
class ScriptedLink : public CRemotePlayerLink {
public:
    explicit ScriptedLink(VirtualClock& clock) : m_Clock(clock) {
        renderer = std::make_shared<tsm::upnp::DeviceData>();
        renderer->SetUUID(kRendererUUID);
        renderer->SetURLBase("http://192.168.0.2:49152/");
        renderer->SetFriendlyName("Scripted");
        server = std::make_shared<tsm::upnp::DeviceData>();
        server->SetUUID("server");
        timeline = [](uint32_t sincePlay, const std::string&) {
            return std::string(sincePlay < 1000 ? "PLAYING" : "STOPPED");
        };
    }
    ~ScriptedLink() override { Drain(); }
    // What a case of a table recorded is gone for the next.
    void Reset() {
        Drain();
        std::lock_guard<std::mutex> lock(m_Lock);
        pushes.clear();
        actions.clear();
        browsed.clear();
        m_State = "STOPPED";
    }
    void Drain() {
        std::vector<std::thread> answers;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            answers.swap(m_Answers);
        }
        for (auto& each : answers) each.join();
    }

    bool IsAvailable() const override { return true; }
    void GetRenderers(std::vector<Device>& list) const override {
        list.insert(list.end(), ahead.begin(), ahead.end());
        list.push_back(renderer);
        list.insert(list.end(), others.begin(), others.end());
    }
    // Another renderer at that address (only the scripted one answers), listed
    // after the scripted one, or before it as a UUID that sorts first would be.
    void AddRenderer(const std::string& uuid, const std::string& host, bool listedFirst = false) {
        auto other = std::make_shared<tsm::upnp::DeviceData>();
        other->SetUUID(uuid);
        other->SetURLBase("http://" + host + ":49152/");
        (listedFirst ? ahead : others).push_back(other);
    }
    // The scripted renderer's state from now on, whatever it plays.
    void SetState(const std::string& state) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_State = state;
    }
    void GetMediaServers(std::vector<Device>& list) const override {
        if (serverRunning) list.push_back(server);
    }
    Browse BrowseItem(const Device&, const Device&, const std::string& objectId, Item& item) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        browsed.push_back(objectId);
        const auto found = items.find(CDBObjectID(objectId).GetItemID());
        if (found == items.end()) return Browse::NoObject;
        if (found->second.uri.empty()) return Browse::NoResource;
        item = found->second;
        return Browse::Found;
    }
    int PushFileToDevice(const Device&, const std::string& uri, const std::string&, CActionResultSink* sink) override {
        return Act("Push", sink, [&] {
            m_Uri = uri;
            pushes.push_back({uri, m_Clock.now.load()});
        });
    }
    int Play(const Device&, CActionResultSink* sink) override {
        return Act("Play", sink, [&] {
            m_State = "";
            m_PlayedAt = m_Clock.now;
        });
    }
    int Pause(const Device&, CActionResultSink* sink) override {
        return Act("Pause", sink, [&] { m_State = "PAUSED_PLAYBACK"; });
    }
    int Stop(const Device& to, CActionResultSink* sink) override {
        return Act("Stop", sink, [&] {
            if (to == renderer) m_State = "STOPPED";
        });
    }
    int Mute(const Device&, CActionResultSink* sink) override {
        return Act("Mute", sink, [] {});
    }
    int Unmute(const Device&, CActionResultSink* sink) override {
        return Act("Unmute", sink, [] {});
    }
    // As the real link: an answer due to a player that has gone is dropped.
    void ForgetSink(CActionResultSink* sink) override {
        std::lock_guard<std::mutex> lock(m_SinksLock);
        m_Sinks.erase(sink);
    }
    int GetTransportState(const std::string& uuid, std::string& state) const override {
        if (uuid != kRendererUUID) return -1;
        std::lock_guard<std::mutex> lock(m_Lock);
        state = !m_State.empty() ? m_State : timeline(m_Clock.now - m_PlayedAt, m_Uri);
        return 0;
    }
    int GetMuteState(const std::string&, unsigned& value) const override {
        value = 0;
        return hasMute ? 0 : -1;
    }
    bool GetLocalAddresses(std::vector<std::string>& list) const override {
        list = {"10.0.0.5", "192.168.0.1"};
        return true;
    }

    struct Push {
        std::string uri;
        uint32_t at;
    };
    std::vector<Push> Pushes() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return pushes;
    }
    std::vector<std::string> Actions() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return actions;
    }

    Device renderer, server;
    std::vector<Device> others;
    std::vector<Device> ahead;
    std::map<long long, Item> items;
    std::function<std::string(uint32_t, const std::string&)> timeline;
    std::map<std::string, int> delays;   // real ms before the answer; negative: none
    std::map<std::string, int> results;  // the answer's code (0 unless set)
    std::atomic<bool> serverRunning{true};
    std::atomic<bool> hasMute{true};
    std::vector<std::string> browsed;

private:
    template <class Effect>
    int Act(const std::string& name, CActionResultSink* sink, Effect effect) {
        {
            // Not under m_Lock: an answer is handed over under m_SinksLock and may read the link.
            std::lock_guard<std::mutex> sinks(m_SinksLock);
            m_Sinks.insert(sink);
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        actions.push_back(name);
        effect();
        const int delay = delays.count(name) ? delays[name] : 0;
        const int result = results.count(name) ? results[name] : 0;
        if (delay >= 0)
            m_Answers.emplace_back([this, sink, delay, result, stop = name == "Stop"] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                std::lock_guard<std::mutex> sinks(m_SinksLock);
                if (!m_Sinks.count(sink)) return;
                if (stop) sink->ClearCurrentFile();
                sink->SetResult(result);
                sink->SignalResult();
            });
        return 0;
    }

    VirtualClock& m_Clock;
    mutable std::mutex m_Lock;
    std::vector<std::thread> m_Answers;
    std::mutex m_SinksLock;
    std::set<CActionResultSink*> m_Sinks;
    std::vector<Push> pushes;
    std::vector<std::string> actions;
    std::string m_Uri;
    std::string m_State = "STOPPED";
    uint32_t m_PlayedAt = 0;
};

class RecordingUi : public CRemotePlayerUi {
public:
    void ShowError(int instruction, int content) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        errors.push_back(std::to_string(instruction) + "/" + std::to_string(content));
    }
    void SetFileState(int64_t fileID, int64_t, int state) override {
        if (state == 2) playing = fileID;
    }
    void SetProgress(int64_t, int stringId) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        progress.push_back(stringId);
    }
    std::vector<std::string> Errors() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return errors;
    }
    std::vector<int> Progress() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return progress;
    }
    std::atomic<long long> playing{0};

private:
    std::mutex m_Lock;
    std::vector<std::string> errors;
    std::vector<int> progress;
};

}  // namespace tsm::test
