// The command-bar state entries on their own: each switches its command id,
// caption, prompt and tooltip to follow a state, and asks its bar for a new
// layout only when the id changes.
#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include "DesktopTestSupport.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Widgets/ControlDeviceMute.h"
#include "desktop/Widgets/ControlDevicePause.h"
#include "desktop/Widgets/ControlDevicePlay.h"
#include "desktop/Widgets/ControlServer.h"

namespace {

// The four properties of an action that a state change rewrites, held as one value so that the
// memberwise comparison fails when any one of them differs.
struct Shown {
    unsigned command;
    std::string caption;
    std::string statusTip;
    std::string toolTip;
    bool operator==(const Shown&) const = default;
};

// An action whose data holds no number reads as command 0, because toUInt() falls back to zero.
Shown ShownBy(const QAction& action) {
    return {action.data().toUInt(), action.text().toStdString(), action.statusTip().toStdString(),
            action.toolTip().toStdString()};
}

TEST(StateButtons, EachStateShowsItsCommandCaptionAndPrompt) {
    tsm::test::EnsureApplication();
    // The bar owns the actions it adds, so it is declared before the controls that are handed them
    // and is destroyed after them.
    QToolBar bar;
    auto* action = bar.addAction("placeholder");
    CControlDevicePlay play(action);
    CControlDevicePause pause(action);
    CControlDeviceMute mute(action);
    // All three controls write to the same action, so each row has to replace everything the row
    // before it left there. The lambdas only run in the loop below, not while the table is built.
    struct Case {
        std::function<void()> update;
        Shown shown;
    };
    const Case cases[] = {
        {[&] { play.UpdateCommand(true); },
         {CommandId::kStartPlayback, "Play", "Start playing files in the playlist", "Start Playback"}},
        {[&] { play.UpdateCommand(false); },
         {CommandId::kStopPlayback, "Stop", "Stops all current playback on all devices", "Stop All Playback"}},
        {[&] { pause.UpdateCommand(true); },
         {CommandId::kPausePlayback, "Pause Playback", "Pause current playback", "Pause Playback"}},
        {[&] { pause.UpdateCommand(false); },
         {CommandId::kResumePlayback, "Resume Playback", "Resume current playback", "Resume Playback"}},
        {[&] { mute.UpdateCommand(true); }, {CommandId::kMute, "Mute", "Mute current device", "Mute"}},
        {[&] { mute.UpdateCommand(false); }, {CommandId::kUnmute, "Unmute", "Unmutes current device", "Unmute"}},
    };
    for (const Case& c : cases) {
        c.update();
        EXPECT_EQ(ShownBy(*action), c.shown) << c.shown.command;
    }
    // Showing a renderer's mute state enables the entry, whatever the state.
    action->setEnabled(false);
    // The last row already left the action on Unmute, so this repeats the state shown: enabling
    // must not depend on the command id changing.
    mute.UpdateCommand(false);
    EXPECT_TRUE(action->isEnabled());
    action->setEnabled(false);
    // Here the id does change, from Unmute to Pause, yet the entry has to stay disabled.
    pause.UpdateCommand(true);
    EXPECT_FALSE(action->isEnabled());
}

TEST(StateButtons, TheBarIsLaidOutOnlyWhenTheCommandChanges) {
    tsm::test::EnsureApplication();
    QToolBar bar;
    CControlServer server(bar.addAction("server"));
    CControlDevicePause pause(bar.addAction("pause"));
    // Pairs of a state and the running total of layouts after it, so the order matters. The
    // repeated 1 adds none, and 3 adds none after 2 because both show the same command; 4 and -1
    // each add one.
    const std::pair<int, int> states[] = {{1, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {-1, 4}};
    for (const auto& [state, layouts] : states) {
        server.UpdateCommand(state);
        EXPECT_EQ(server.Relayouts(), layouts) << state;
    }
    // The loop ended on state -1, which shows the pending command.
    EXPECT_EQ(server.Command(), CommandId::kServerPending);
    EXPECT_EQ(server.Action()->text().toStdString(), "Pending...");
    // The first update, the switch to false and the switch back count; the two repeats do not,
    // which gives 3.
    for (bool state : {true, true, false, false, true}) pause.UpdateCommand(state);
    EXPECT_EQ(pause.Relayouts(), 3);
}

}  // namespace
