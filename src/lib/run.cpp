#include "src/lib/run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "context/app_config.h"
#include "context/asset_store.h"
#include "context/build_settings.h"
#include "platform/leak_check.h"
#include "src/lib/access_token.h"
#include "src/lib/account_settings.h"
#include "src/lib/async_runtime.h"
#include "src/lib/command_router.h"
#include "src/lib/keep_awake.h"
#include "src/lib/main_window.h"
#include "src/lib/port_choice.h"
#include "src/lib/setup.h"
#include "src/lib/start_at_login.h"
#include "src/lib/state_dir.h"

namespace tavrel {

namespace {

constexpr int kStartupFailureExitCode = 101;

[[noreturn]] void fail_startup(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(nullptr);
  std::_Exit(kStartupFailureExitCode);
}

}  // namespace

desktop::Automation automation_for(const std::vector<std::string>& arguments) {
  if (!build::kTestBuild)
    return desktop::Automation::Off;
  bool asked = std::find(arguments.begin(), arguments.end(), "--automation") != arguments.end();
  return asked ? desktop::Automation::Allowed : desktop::Automation::Off;
}

void on_run_event(AppHandle& app, desktop::RunEvent) {
  if (auto server = app.states.get<ServerProcess>()) {
    std::unique_ptr<os::ChildProcess> child;
    {
      std::lock_guard guard(server->lock);
      child = std::move(server->child);
    }
    if (child)
      (void)child->terminate();
  }
  // The server's lock is released before keep-awake's is taken: no code
  // holds both.
  if (auto keep_awake = app.states.get<KeepAwake>())
    stop_keep_awake(*keep_awake);
}

void run(const std::vector<std::string>& arguments) {
  // 2. The state directory, published for the server to inherit.
  fix_state_dir_variable();
  // 3. The port.
  const uint16_t port = choose_port();
  // 4. The account settings; a failure is reported and start-up goes on.
  if (auto status = prepare_account_settings(state_dir()); status.is_error())
    std::fprintf(stderr, "Could not prepare Tavrel account settings: %s\n", status.error().c_str());
  // 5. The token: without the OS's random source the program does not run.
  auto token = make_access_token();
  if (token.is_error())
    fail_startup("could not make the access token: " + token.error());
  // 6. The initialization script.
  std::string init_script = build_init_script(port, token.value());

  // 8, 9. The asset store, and the context built on a thread of its own
  // with an 8 MiB stack.
  std::optional<context::AppContext> app_context;
  std::string context_failure;
  auto thread_status = os::run_on_thread_with_stack(size_t{8} * 1024 * 1024, [&] {
    try {
      app_context.emplace(context::build_app_context(context::embedded_asset_store()));
    } catch (const std::exception& error) {
      context_failure = error.what();
    }
  });
  if (thread_status.is_error())
    fail_startup("unable to create thread with 8MiB stack: " + thread_status.error());
  if (!app_context)
    fail_startup("the generated application context failed during creation: " + context_failure);

  // 7, 10. The application: single instance first (a later start hands over
  // and ends inside create_desktop), then dialogs, opener, the dispatcher
  // and the setup step.
  ManagedStates states;
  std::unique_ptr<desktop::Desktop> desktop_holder;
  AppHandle* app_pointer = nullptr;
  desktop::DesktopOptions options;
  options.application_id = app_context->config.identifier;
  // Two hosts must never share a state directory: their servers would write
  // the same files, and the later one would move the earlier one's live log.
  // An empty state directory is the current one.
  options.instance_folder = state_dir().empty() ? std::filesystem::path(".") : state_dir();
  options.program_name = app_context->config.main_binary_name;
  options.product_name = app_context->config.product_name;
  options.automation = automation_for(arguments);
  options.arguments = arguments;
  options.web_data_folder = state_dir() / "webview";
  options.on_second_instance = [&app_pointer](const std::vector<std::string>& args, const std::string& cwd) {
    if (app_pointer)
      on_second_instance(*app_pointer, args, cwd);
  };
  auto built = desktop::create_desktop(options);
  if (built.is_error())
    fail_startup("error while building Tavrel Dazaze: " + built.error());
  desktop_holder = std::move(built.value());
  desktop::Desktop& desktop = *desktop_holder;
  AppHandle app{desktop, states, *app_context};
  app_pointer = &app;

  const std::shared_ptr<const context::AssetStore> assets = app_context->assets;
  const context::ContentSecurityPolicy policy = app_context->config.csp;
  auto scheme = desktop.register_scheme(
      std::string(context::kAppScheme), [assets, policy](const std::string& address) {
        return context::serve_asset(*assets, policy, context::kAppOrigin, address);
      });
  if (scheme.is_error())
    fail_startup("error while building Tavrel Dazaze: " + scheme.error());
  // The framework's pieces that the commands reach: the runtime of the
  // command tasks and the start-at-login entry (no extra arguments).
  states.manage(std::make_shared<AsyncRuntime>(default_runtime_options()));
  states.manage(std::make_shared<AutostartManager>(
      os::create_start_at_login({app_context->config.identifier, app_context->config.product_name,
                                 os::executable_path().value_or(std::filesystem::path())})));
  desktop.set_command_handler(
      [&app](desktop::CommandRequest request) { route_command(app, std::move(request)); });

  // 11. The event loop; setup runs once it is ready.
  SetupValues values{std::move(token.value()), std::move(init_script), port};
  int exit_code = desktop.run(
      [&app, &values] {
        if (auto status = setup_app(app, values); status.is_error()) {
          on_run_event(app, desktop::RunEvent::Exit);
          fail_startup("error while running Tavrel Dazaze: " + status.error());
        }
      },
      [&app](desktop::RunEvent event) { on_run_event(app, event); });
  std::fflush(nullptr);
  // The toolkit's and WebKit's objects are not torn down one by one: the
  // process ends here, and the kernel reclaims them.
  std::_Exit(exit_code_after_leak_check(exit_code));
}

}  // namespace tavrel
