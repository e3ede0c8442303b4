/*
 * Exercises the program's own commands from name lookup to final answer, including the text the
 * page receives. Most tests send a command through CommandHost and compare the value, then check
 * the files, recorded calls or dialogs it should have touched or left alone. Commands that run as
 * tasks answer later from another thread, so the tests that hold a dialog open route the request
 * themselves and play the event loop until a condition holds. The last tests cover what tasks need
 * from the runtime and what they must not keep of it.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/bridge.h"

#include "src/tests/command_fixture.h"

namespace tavrel {

namespace {

using desktop::Json;
using testing::CommandHost;

// The argument name is fixed because both commands tested with this prefix, set_keep_awake and
// set_autostart, take the same one.
std::string enabled_prefix(const std::string& command) {
  return "invalid args `enabled` for command `" + command + "`: ";
}

// Returns the keys in the order the object iterates them, unsorted, so that a test can check the
// member order itself.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

}  // namespace

// Set equality fails on a missing name as well as on an extra one, so a command added to the table
// must be added here too. The order of the table does not matter.
TEST(InvokeHandler, TheTableHoldsTheTwentyFourNames) {
  // The set holds views, so the names must refer to storage that outlasts the loop.
  std::set<std::string_view> names;
  for (auto name : program_command_names())
    names.insert(name);
  const std::set<std::string_view> expected = {"app_version",
                                               "pick_folder",
                                               "get_autostart",
                                               "set_autostart",
                                               "start_window_drag",
                                               "get_keep_awake",
                                               "set_keep_awake",
                                               "check_for_update",
                                               "install_update",
                                               "download_update",
                                               "clear_pending_update",
                                               "open_creation_studio",
                                               "close_creation_studio",
                                               "account_authenticate",
                                               "get_dictation_status",
                                               "start_dictation",
                                               "stop_dictation",
                                               "cancel_dictation",
                                               "dictation_level",
                                               "download_dictation_model",
                                               "cancel_dictation_model_download",
                                               "verify_dictation_model",
                                               "delete_dictation_model",
                                               "mark_dictation_test_passed"};
  EXPECT_EQ(names, expected);
}

// Case, blanks at either end, a trailing newline, a prefix and the empty string all count as
// different names, and the answer quotes the name unchanged.
TEST(InvokeHandler, NamesMatchExactly) {
  CommandHost host;
  for (const char* name : {"Pick_folder", "pick_folder ", " pick_folder", "pick", "PICK_FOLDER",
                           "app_version\n", "app_versio", "", "foo"}) {
    auto answer = host.call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.value, "Command " + std::string(name) + " not found");
  }
  // pick_folder is the command most of these names resemble, and it would leave a file dialog
  // behind. The host is shared by all the rounds, so one check covers them.
  EXPECT_FALSE(host.desktop.last_file_dialog) << "no near match may run";
}

TEST(InvokeHandler, AnswersAndTheirJsonForms) {
  // All rows share this host, so a row that switched keep-awake or start-at-login on would upset
  // the rows that expect false.
  CommandHost host;
  struct Case {
    std::string command;
    Json arguments;
    bool ok;
    Json value;
  };
  // The second app_version row passes arguments the command does not take, one of them with an odd
  // type for its name, and they are ignored. The studio row has an argument of the right type but
  // a refused address, so it fails with the command's own text and without the "invalid args"
  // prefix.
  const Case cases[] = {
      {"app_version", Json::object(), true, "1.0.6"},
      {"app_version", {{"anything", 1}, {"enabled", "x"}}, true, "1.0.6"},
      {"get_keep_awake", Json::object(), true, false},
      {"get_autostart", Json::object(), true, false},
      {"clear_pending_update", Json::object(), true, nullptr},
      {"download_update", Json::object(), true, nullptr},
      {"close_creation_studio", Json::object(), true, nullptr},
      {"open_creation_studio",
       {{"url", "http://127.0.0.1:8765/studio"}},
       false,
       "Invalid studio address"},
      {"cancel_dictation_model_download", Json::object(), true, nullptr},
      {"cancel_dictation", Json::object(), true, nullptr},
      {"dictation_level", Json::object(), true, 0.0},
      {"start_window_drag", Json::object(), true, true},
  };
  for (const auto& c : cases) {
    auto answer = host.call(c.command, c.arguments);
    EXPECT_EQ(answer.ok, c.ok) << c.command << ": " << answer.value;
    EXPECT_EQ(answer.value, c.value) << c.command;
  }
  // The answers cross the bridge as the page reads them.
  EXPECT_EQ(desktop::encode_answer_for_page(host.call("clear_pending_update")),
            R"({"ok":true,"value":null})");
  // A false value stays in the text as false, just as null does above, so the page finds a value
  // member in both.
  EXPECT_EQ(desktop::encode_answer_for_page(host.call("get_keep_awake")),
            R"({"ok":true,"value":false})");
}

TEST(InvokeHandler, TheDictationStatusKeepsItsMemberOrder) {
  CommandHost host;
  auto answer = host.call("get_dictation_status");
  // A failure would carry a text, which has no keys to walk, so the test stops here.
  ASSERT_TRUE(answer.ok) << answer.value;
  // The extra parentheses keep the commas in the brace list from being read as further macro
  // arguments.
  EXPECT_EQ(
      keys_of(answer.value),
      (std::vector<std::string>{"recording", "model_installed", "model_verified", "test_passed",
                                "download_in_progress", "model_name", "model_bytes", "supported",
                                "device_summary", "compatibility_reason"}));
  // The order is checked again in the encoded text, because encoding could still rearrange what
  // the object holds.
  const std::string text = desktop::encode_answer_for_page(answer);
  EXPECT_TRUE(text.starts_with(R"({"ok":true,"value":{"recording":false,"model_installed":false,)"))
      << text;
  // The two closing braces show that compatibility_reason is the last member, and that an absent
  // reason is sent as null and not dropped.
  EXPECT_NE(text.find(R"("compatibility_reason":null}})"), std::string::npos) << text;
}

// The setter answers with the resulting state, and the getter must agree after each change.
// Switching on also has to reach desktop.json, and switching off has to end in a release of the
// system request.
TEST(InvokeHandler, KeepAwakeThroughTheDispatcher) {
  CommandHost host;
  EXPECT_EQ(host.call("set_keep_awake", {{"enabled", true}}).value, true);
  EXPECT_EQ(host.call("get_keep_awake").value, true);
  EXPECT_EQ(testing::read_file(host.state.path() / "desktop.json"), R"({"keep_awake":true})");
  EXPECT_EQ(host.call("set_keep_awake", {{"enabled", false}}).value, false);
  EXPECT_EQ(host.call("get_keep_awake").value, false);
  EXPECT_EQ(host.awake.calls().back(), "release");
}

// Each bad argument must be turned down before the setter acts. The two commands share one table,
// since only the command name differs between their messages.
TEST(InvokeHandler, ArgumentFailuresOfTheBooleanSetters) {
  struct Case {
    Json arguments;
    std::string cause;
  };
  // Nothing is converted: 1 and "true" are refused, and a null value is a type error, not a
  // missing key. A key with other capitals is missing. Only the missing-key text repeats the
  // command name, hence the %s in those rows.
  const std::vector<Case> cases = {
      {Json::object(), "command %s missing required key enabled"},
      {{{"Enabled", true}}, "command %s missing required key enabled"},
      {{{"ENABLED", true}}, "command %s missing required key enabled"},
      {{{"enabled", nullptr}}, "invalid type: null, expected a boolean"},
      {{{"enabled", "true"}}, "invalid type: string \"true\", expected a boolean"},
      {{{"enabled", 1}}, "invalid type: integer `1`, expected a boolean"},
      {{{"enabled", 1.5}}, "invalid type: floating point `1.5`, expected a boolean"},
      {{{"enabled", "x"}}, "invalid type: string \"x\", expected a boolean"},
      {{{"enabled", Json::array({true})}}, "invalid type: sequence, expected a boolean"},
      {{{"enabled", Json{{"a", 1}}}}, "invalid type: map, expected a boolean"},
  };
  for (const std::string command : {"set_keep_awake", "set_autostart"}) {
    // One host per command takes all ten bad calls, so the checks after the inner loop cover them
    // together.
    CommandHost host;
    for (const auto& c : cases) {
      std::string cause = c.cause;
      // Type errors hold no %s and stay as they are. For set_autostart the first row becomes
      // "command set_autostart missing required key enabled".
      if (auto at = cause.find("%s"); at != std::string::npos)
        cause.replace(at, 2, command);
      auto answer = host.call(command, c.arguments);
      EXPECT_FALSE(answer.ok) << command << " " << c.arguments.dump();
      EXPECT_EQ(answer.value, enabled_prefix(command) + cause);
    }
    // Nothing was changed by any of them.
    EXPECT_EQ(host.awake.requests_made(), 0);
    // A rejected value must not leave a settings file behind either.
    EXPECT_FALSE(std::filesystem::exists(host.state.path() / "desktop.json"));
    EXPECT_TRUE(host.login->calls.empty());
  }
}

TEST(InvokeHandler, StartAtLoginThroughTheDispatcher) {
  CommandHost host;
  EXPECT_EQ(host.call("set_autostart", {{"enabled", true}}).value, true);
  EXPECT_EQ(host.call("get_autostart").value, true);
  host.login->refuse_changes = true;
  // The request to switch off is refused, so the answer is true, the state still in force and not
  // the one asked for.
  EXPECT_EQ(host.call("set_autostart", {{"enabled", false}}).value, true);
  // A state that cannot be read is reported as off, even though the earlier switch-on was never
  // undone.
  host.login->unreadable = true;
  EXPECT_EQ(host.call("get_autostart").value, false);
}

// These failures come from reading the argument, before the address itself is judged; a readable
// but unacceptable address gets "Invalid studio address" instead.
TEST(InvokeHandler, TheStudioAddressArgument) {
  CommandHost host;
  const std::string prefix = "invalid args `url` for command `open_creation_studio`: ";
  EXPECT_EQ(host.call("open_creation_studio", {{"URL", "http://127.0.0.1:8765/"}}).value,
            prefix + "command open_creation_studio missing required key url");
  EXPECT_EQ(host.call("open_creation_studio", Json::object()).value,
            prefix + "command open_creation_studio missing required key url");
  EXPECT_EQ(host.call("open_creation_studio", {{"url", nullptr}}).value,
            prefix + "invalid type: null, expected a string");
  EXPECT_EQ(host.call("open_creation_studio", {{"url", 8765}}).value,
            prefix + "invalid type: integer `8765`, expected a string");
}

// Every row ends in a failure, and the text tells how far the request got: a bad argument names
// itself, a value outside the limits gives invalid_request, and a well-formed request gives
// not_available.
TEST(InvokeHandler, AccountAuthentication) {
  CommandHost host;
  const std::string operation_prefix =
      "invalid args `operation` for command `account_authenticate`: ";
  const std::string state_prefix = "invalid args `state` for command `account_authenticate`: ";
  const std::string url_prefix = "invalid args `url` for command `account_authenticate`: ";
  struct Case {
    Json arguments;
    std::string error;
  };
  // The rows sit on both sides of each limit: a state of 256 characters passes and 257 or none
  // fails, a url of 16384 passes and 16385 fails. The url may also be absent, null or empty. The
  // operation must be exactly web or apple. In the last row the url's type error wins over the
  // unknown operation, so all three arguments are read before their values are judged.
  const std::vector<Case> cases = {
      {{{"operation", "web"}, {"state", std::string(256, 's')}}, "not_available"},
      {{{"operation", "apple"}, {"state", "s"}, {"url", nullptr}}, "not_available"},
      {{{"operation", "web"}, {"state", "s"}, {"url", "https://sign-in.example/authorize"}},
       "not_available"},
      {{{"operation", "web"}, {"state", "s"}, {"url", ""}}, "not_available"},
      {{{"operation", "web"}, {"state", "s"}, {"url", std::string(16384, 'u')}}, "not_available"},
      {{{"operation", "web"}, {"state", "s"}, {"url", std::string(16385, 'u')}}, "invalid_request"},
      {{{"operation", "web"}, {"state", std::string(257, 's')}}, "invalid_request"},
      {{{"operation", "web"}, {"state", ""}}, "invalid_request"},
      {{{"operation", "Apple"}, {"state", "s"}}, "invalid_request"},
      {{{"operation", "web "}, {"state", "s"}}, "invalid_request"},
      {{{"operation", ""}, {"state", "s"}}, "invalid_request"},
      // Arguments are taken in order: the first failure answers.
      {Json::object(), operation_prefix + "command account_authenticate missing required key "
                                          "operation"},
      {{{"state", 1}},
       operation_prefix + "command account_authenticate missing required key "
                          "operation"},
      {{{"operation", "web"}},
       state_prefix + "command account_authenticate missing required key "
                      "state"},
      {{{"operation", true}, {"state", "s"}},
       operation_prefix + "invalid type: boolean `true`, expected a string"},
      {{{"operation", "web"}, {"state", 5}},
       state_prefix + "invalid type: integer `5`, expected a string"},
      {{{"operation", "web"}, {"state", "s"}, {"url", 1}},
       url_prefix + "invalid type: integer `1`, expected a string"},
      {{{"operation", "nope"}, {"state", "s"}, {"url", Json::array()}},
       url_prefix + "invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    auto answer = host.call("account_authenticate", c.arguments);
    EXPECT_FALSE(answer.ok) << "it never answers a value";
    // Some rows carry a url of over sixteen thousand characters, so a failure prints only the
    // first 120 of the arguments.
    EXPECT_EQ(answer.value, c.error) << c.arguments.dump().substr(0, 120);
  }
}

TEST(InvokeHandler, WindowDragIsHandedToTheEventLoop) {
  CommandHost host;
  host.desktop.log.clear();
  // The value true says that the drag was handed over. The log must then hold that one entry and
  // nothing else.
  EXPECT_EQ(host.call("start_window_drag").value, true);
  EXPECT_EQ(host.desktop.log, std::vector<std::string>{"main.start_move_drag"});
  // A caller whose window the desktop does not know: nothing to hand over.
  EXPECT_EQ(host.call("start_window_drag", Json::object(), "gone").value, false);
}

// A cancelled dialog, an empty list and a list with an empty path all answer null, so the page has
// a single form of "nothing chosen" to handle. A path with blanks comes back unchanged.
TEST(InvokeHandler, FolderPicker) {
  struct Case {
    std::optional<std::vector<std::string>> chosen;
    Json answer;
  };
  const Case cases[] = {
      {std::vector<std::string>{"/home/ana/Projects"}, "/home/ana/Projects"},
      {std::vector<std::string>{"/home/ana/dir with blanks"}, "/home/ana/dir with blanks"},
      {std::nullopt, nullptr},
      {std::vector<std::string>{}, nullptr},
      {std::vector<std::string>{""}, nullptr},
  };
  for (const auto& c : cases) {
    CommandHost host;
    host.desktop.file_answer = c.chosen;
    auto answer = host.call("pick_folder");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, c.answer);
    // The lines below dereference this optional, so the test must stop if no dialog was asked for.
    ASSERT_TRUE(host.desktop.last_file_dialog);
    EXPECT_EQ(host.desktop.last_file_dialog->target, desktop::FileDialogTarget::Folder);
    EXPECT_EQ(host.desktop.last_file_dialog->selection, desktop::FileDialogSelection::One);
    EXPECT_EQ(host.desktop.last_file_dialog->title, "");
    EXPECT_EQ(host.desktop.last_file_dialog->default_path, "");
  }
}

TEST(InvokeHandler, AnOpenFolderDialogHoldsNoWorker) {
  // One worker: while the dialog stays open, other tasks still run.
  CommandHost host({1, 8, std::chrono::milliseconds(1000)});
  // The fake now keeps each completion in a list instead of answering at once, which leaves the
  // dialog open for as long as the test likes.
  host.desktop.hold_file_dialogs = true;
  std::vector<desktop::CommandAnswer> folder;
  // No answer can come until the dialog is completed, so the request is only routed here and not
  // waited for.
  route_command(host.app, host.request("pick_folder", Json::object(), folder));
  ASSERT_TRUE(
      host.desktop.run_posted_until([&] { return !host.desktop.held_file_dialogs.empty(); }));

  // If the folder task still occupied the only worker, this second task could not be answered.
  auto other = host.call("account_authenticate", {{"operation", "web"}, {"state", "s"}});
  EXPECT_EQ(other.value, "not_available");
  EXPECT_TRUE(folder.empty()) << "the dialog is still open";

  // The test plays the user's choice by calling the completion itself. The answer still travels
  // through the event loop, hence the wait that follows.
  host.desktop.held_file_dialogs.front()(std::vector<std::string>{"/srv/data"});
  ASSERT_TRUE(host.desktop.run_posted_until([&] { return !folder.empty(); }));
  EXPECT_EQ(folder.front().value, "/srv/data");

  // A dialog that goes away without an outcome answers null, like a cancel.
  std::vector<desktop::CommandAnswer> dropped;
  route_command(host.app, host.request("pick_folder", Json::object(), dropped));
  // Calling the first completion did not remove it from the list, so the second dialog brings the
  // size to 2.
  ASSERT_TRUE(
      host.desktop.run_posted_until([&] { return host.desktop.held_file_dialogs.size() == 2; }));
  // Clearing destroys the waiting completion without calling it. The command must notice that and
  // still answer, or the page would wait forever.
  host.desktop.held_file_dialogs.clear();
  ASSERT_TRUE(host.desktop.run_posted_until([&] { return !dropped.empty(); }));
  EXPECT_TRUE(dropped.front().ok);
  EXPECT_EQ(dropped.front().value, nullptr);
}

TEST(InvokeHandler, ATaskHoldsNoShareOfItsRuntime) {
  // The owner of the runtime may let go of it while a task still runs. A
  // task holding a share would then end the runtime on its own worker, which
  // cannot join itself. The folder task posts its dialog from the worker, so
  // the runtime's owners are counted right there, once the dispatcher has
  // returned (and let go of the share it used to hand the task over).
  CommandHost host;
  host.desktop.hold_file_dialogs = true;
  // The baseline is taken before the request is routed; a task that kept a share would raise the
  // later count to one more.
  const long owners = host.runtime.use_count();
  struct Probe {
    std::promise<void> routed;
    // Initialised from routed, so it must be declared after it. It is a shared future because
    // several posts may wait on the same signal.
    std::shared_future<void> routed_seen = routed.get_future().share();
    std::mutex lock;
    std::vector<long> owners_in_task;
  };
  // The probe owns everything it reads, so it stays sound for posts made
  // while the host is taken down.
  auto probe = std::make_shared<Probe>();
  // A weak pointer can read the count without adding to it; a shared one captured in the hook
  // would spoil the measurement.
  std::weak_ptr<AsyncRuntime> runtime = host.runtime;
  // The hook runs on the posting thread before the closure is queued, so the count is read while
  // the task is still in progress.
  host.desktop.on_post = [probe, runtime, loop = std::this_thread::get_id()] {
    // Posts from the test's own thread must not wait: that thread is the one that gives the
    // signal, and it would block itself.
    if (std::this_thread::get_id() == loop)
      return;
    probe->routed_seen.wait();
    std::lock_guard guard(probe->lock);
    probe->owners_in_task.push_back(runtime.use_count());
  };
  std::vector<desktop::CommandAnswer> folder;
  route_command(host.app, host.request("pick_folder", Json::object(), folder));
  // Only now is the dispatcher done, so the worker may count. Without this signal its post would
  // stay blocked and the dialog would never appear.
  probe->routed.set_value();
  ASSERT_TRUE(
      host.desktop.run_posted_until([&] { return !host.desktop.held_file_dialogs.empty(); }));
  host.desktop.held_file_dialogs.front()(std::nullopt);
  ASSERT_TRUE(host.desktop.run_posted_until([&] { return !folder.empty(); }));
  EXPECT_EQ(folder.front().value, nullptr);
  // Runtime threads may still post and append to the list, so it is read under the same lock.
  std::lock_guard guard(probe->lock);
  ASSERT_FALSE(probe->owners_in_task.empty());
  // The first entry comes from the post that opens the dialog, the moment at which the task itself
  // is certain to be running.
  EXPECT_EQ(probe->owners_in_task.front(), owners);
}

// A job that fails on another thread must still bring its error back as a text answer and leave
// the state ready for another attempt.
TEST(InvokeHandler, ADictationJobRunsOnTheBlockingPool) {
  CommandHost host;
  auto answer = host.call("download_dictation_model");
  EXPECT_FALSE(answer.ok);
  // Stops the test if the value is no string, since get<std::string>() below would throw.
  ASSERT_TRUE(answer.value.is_string());
  EXPECT_TRUE(
      answer.value.get<std::string>().starts_with("Could not download the local voice model: "))
      << answer.value;
  // The job cleared its flag on the way out: the next download starts again.
  EXPECT_EQ(host.call("get_dictation_status").value["download_in_progress"], false);
  // The download above failed, so there is no model to verify and this job has to report a failure
  // too.
  auto verify = host.call("verify_dictation_model");
  EXPECT_FALSE(verify.ok);
  EXPECT_TRUE(verify.value.is_string());
}

// Uses the host's desktop and context but an empty set of managed states, so the command finds no
// runtime to run on. It must answer with an error at once and not leave the page waiting.
TEST(InvokeHandler, TaskCommandsNeedTheRuntime) {
  CommandHost host;
  ManagedStates bare;
  AppHandle app{host.desktop, bare, host.context};
  std::vector<desktop::CommandAnswer> answers;
  route_command(app, host.request("pick_folder", Json::object(), answers));
  // No worker takes part, so running the queue once is enough to deliver the answer.
  host.desktop.run_posted();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.front().value, "state not managed for command `pick_folder`");
}

}  // namespace tavrel
