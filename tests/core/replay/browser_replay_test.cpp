#include "core/replay/browser_replay.h"

#include <gtest/gtest.h>

#include "core/config/activity_log.h"
#include "core/config/app_state.h"
#include "core/platform/cp932.h"
#include "core/platform/message_sink.h"
#include "core/recording/event_line.h"
#include "core/replay/form_action.h"
#include "core/replay/post_guard.h"
#include "core/web/url_encoding.h"
#include "tests/support/temp_folder.h"

namespace quillrun {
namespace {

struct FakeBrowser : Browser {
    std::vector<std::string> calls;
    bool busy = false;
    void Navigate(const std::string& url) override { calls.push_back("nav " + url); }
    void NavigateWithPost(const std::string& url, const std::string& data,
                          const std::string& header) override {
        calls.push_back("post " + url + " [" + header + "] " + data);
    }
    void GoBack() override {}
    void GoForward() override {}
    void Stop() override {}
    void Refresh() override {}
    void GoHome() override {}
    std::string LocationURL() const override { return ""; }
    bool Busy() const override { return busy; }
    void Exec(BrowserCommand) override {}
};

struct FakeWaiter : ReplayWaiter {
    std::vector<std::string>& calls;
    bool giveUp = false;
    explicit FakeWaiter(std::vector<std::string>& c) : calls(c) {}
    void Pause(int ms) override { calls.push_back("pause " + std::to_string(ms)); }
    bool WaitUntilNotBusy(const Browser&) override {
        calls.push_back("wait");
        return !giveUp;
    }
};

class BrowserReplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.MakeProgramFolders();
        SetActivityLog(dir_ / "quillrun.log", &trace_);
        SetMessageSink([this](const std::string& t) { messages_.push_back(t); });
        ThePendingFormAction() = PendingFormAction();
    }
    void TearDown() override {
        SetMessageSink(nullptr);
        SetActivityLog("", nullptr);
        ThePendingFormAction() = PendingFormAction();
    }
    std::vector<std::string> Replay(const std::string& file) {
        browser_.calls.clear();
        test::WriteFile(dir_ / "event/t.evf", file);
        FakeWaiter waiter(browser_.calls);
        BrowserReplayFile(dir_ / "event/t.evf", browser_, waiter);
        return browser_.calls;
    }

    test::TempFolder dir_;
    test::ScopedProgramFolder program_{dir_.Path()};
    std::int32_t trace_ = 0;
    FakeBrowser browser_;
    std::vector<std::string> messages_;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(BrowserReplayTest, EachMethodNavigatesItsWayAndWaitsAfterward) {
    std::string multipart =
        "--XY\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XY--\r\n";
    std::string stored = multipart;
    PercentEncodeAll(stored);
    std::string longQuery(400, 'q');
    Calls calls = Replay(
        "1\tURL\thttp://h/a\t\t\r\n"
        "2\tGET\thttp://h/s.cgi\tq=1\t\r\n"
        "3\tPOST\thttp://h/p.cgi\ta=1&b=2\t\r\n"
        "4\tPOST\thttp://h/up.cgi\t" +
        stored +
        "\t\r\n"
        "5\tSET\tsubmit=go\tinput=q:1,click=,\t\r\n"
        "6\tGET\thttp://h/long\t" +
        longQuery +
        "\t\r\n"
        "7\t\t\t\t\r\n");
    EXPECT_EQ(
        calls,
        (Calls{"nav http://h/a", "pause 500", "wait", "nav http://h/s.cgi?q=1", "pause 500", "wait",
               "post http://h/p.cgi [Content-Type: application/x-www-form-urlencoded] "
               "a=1&b=2",
               "pause 500", "wait",
               "post http://h/up.cgi [Content-Type: multipart/form-data; boundary=XY] " + multipart,
               "pause 500", "wait", "pause 500", "wait",  // SET: armed, no navigation
               "nav http://h/long?" + longQuery, "pause 500", "wait"}));
    EXPECT_EQ(ThePendingFormAction().marker, kFormActionArmed);
    EXPECT_EQ(ThePendingFormAction().url, "submit=go");
    std::string guard = test::ReadFile(GuardFilePath());
    EXPECT_NE(guard.find("SETsubmit=goinput=q:1,click=,\r\n"), std::string::npos);
    EXPECT_NE(guard.find("hGET/s.cgiq=1\r\n"), std::string::npos);
}

TEST_F(BrowserReplayTest, RowsThatEndTheReplay) {
    EXPECT_EQ(Replay("1\tPUT\thttp://h/a\t\t\r\n2\tURL\thttp://h/b\t\t\r\n"), Calls{});
    EXPECT_EQ(Replay("1\tURL\tnot-an-address\t\t\r\n2\tURL\thttp://h/b\t\t\r\n"), Calls{});
    EXPECT_EQ(Replay("no tabs\r\n"), Calls{});
    FakeWaiter waiter(browser_.calls);
    BrowserReplayFile(dir_ / "event/missing.evf", browser_, waiter);
    EXPECT_TRUE(browser_.calls.empty());
}

TEST_F(BrowserReplayTest, TheFifthIdenticalRunTripsTheGuardWhateverTheCgiMode) {
    std::string file = "1\tPOST\thttp://h/p.cgi\ta=1\t\r\n2\tURL\thttp://h/next\t\t\r\n";
    // CGI test mode turns the socket sender's guard off, not the browser replay's.
    App().settings.CGITestMode = 1;
    for (int run = 0; run < 4; ++run)
        EXPECT_EQ(Replay(file).size(), 6u);
    EXPECT_EQ(Replay(file), Calls{});
    App().settings.CGITestMode = 0;
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0],
              J("連続投稿抑止機能が働きました。送信内容を変更するか再起動が必要です。"));
    EXPECT_NE(test::ReadFile(dir_ / "quillrun.log").find(messages_[0]), std::string::npos);
}

TEST_F(BrowserReplayTest, AWaitThatGivesUpSaysSoAndGoesOn) {
    browser_.calls.clear();
    FakeWaiter waiter(browser_.calls);
    waiter.giveUp = true;
    EXPECT_FALSE(WaitAfterRow(browser_, waiter));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(J("待つのをやめて")), std::string::npos);

    // The row whose page never finished is no loaded row, and the run fails with it.
    test::WriteFile(dir_ / "event/t.evf", "1\tURL\thttp://h/slow\t\t\r\n");
    std::vector<RowResult> rows;
    BrowserReplayFile(dir_ / "event/t.evf", browser_, waiter,
                      [&rows](const RowResult& row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, "timed out");
    EXPECT_FALSE(rows[0].ok);
}

TEST_F(BrowserReplayTest, ARowWithAControlByteEndsTheReplayAndSaysSo) {
    std::string file = "1\tURL\thttp://h/a\t\t\r\n" +
                       std::string("2\tGET\thttp://h/b\tq=\0x\t\r\n", 24) +
                       "3\tURL\thttp://h/c\t\t\r\n";
    EXPECT_EQ(Replay(file).size(), 3u);  // the first row only
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], DamagedRowMessage(2));
}

}  // namespace quillrun

namespace quillrun {

// The site an IE task's browser is made ready for: its first row's scheme, host and port, and
// nothing for a file the browser would not start with a load.
TEST_F(BrowserReplayTest, TheFirstRowsOriginIsWhatTheBrowserIsMadeReadyFor) {
    auto origin = [&](const std::string& lines) {
        test::WriteFile(dir_ / "event/w.evf", lines);
        return FirstRowOrigin(dir_ / "event/w.evf");
    };
    EXPECT_EQ(origin("1\tURL\thttp://shop.example.jp/login?x=1\t\t\r\n"
                     "2\tPOST\thttp://other.example.jp/book\ta=1\t\r\n"),
              "http://shop.example.jp");
    EXPECT_EQ(origin("1\tPOST\tHTTPS://user:secret@shop.example.jp:8443/book\ta=1\t\r\n"),
              "https://shop.example.jp:8443");  // never the password
    EXPECT_EQ(origin("1\tGET\thttp://127.0.0.1:50000/find\tq=1\t\r\n"), "http://127.0.0.1:50000");
    EXPECT_EQ(origin("1\tSET\t\tname=x\t\r\n2\tURL\thttp://h/\t\t\r\n"), "");
    EXPECT_EQ(origin("1\tURL\tftp://files.example.jp/a\t\t\r\n"), "");
    EXPECT_EQ(origin("1\tURL\tnot an address\t\t\r\n"), "");
    EXPECT_EQ(origin(""), "");
    EXPECT_EQ(FirstRowOrigin(dir_ / "event/none.evf"), "");
}

}  // namespace quillrun
