/*
 * Carries the page's release commands over to the updates module and sends its answers back
 * through the responder. The check and the install share one helper that moves the work to a
 * blocking thread, while the other two settle on the calling thread. An install crosses threads
 * twice: from the pool job to the event loop to open the page, then back with the verdict.
 */
#include "src/lib/release_commands.h"

#include <string>
#include <string_view>

#include "src/lib/async_runtime.h"
#include "src/lib/command_job_failure.h"
#include "src/lib/event_loop_call.h"
#include "src/updates/update_commands.h"

namespace tavrel {

namespace {

// Runs a release job on the blocking pool and answers with its outcome.
void run_release_job(AsyncRuntime& runtime, std::string_view command,
                     std::function<updates::UpdateAnswer()> job, desktop::Responder responder) {
  // The completion owns the responder and its own copy of the command name, since a string_view
  // could outlive its text by the time the job ends. The outcome holds either a JobEnd, which
  // rejects, or the job's answer, which settles, so one reply is sent.
  runtime.spawn_blocking<updates::UpdateAnswer>(
      std::move(job),
      [responder = std::move(responder),
       command = std::string(command)](BlockingOutcome<updates::UpdateAnswer> outcome) {
        if (auto* end = std::get_if<JobEnd>(&outcome))
          responder.reject_text(describe_failed_command_job(command, *end));
        else
          responder.settle(std::get<updates::UpdateAnswer>(outcome));
      });
}

std::string current_version(const AppHandle& app) {
  return app.context.package_info.version.to_core_text();
}

}  // namespace

void check_for_update_command(AppHandle& app, AsyncRuntime& runtime, desktop::Responder responder) {
  // The version is read here, before the job starts, so the job carries its own string and never
  // touches `app`.
  run_release_job(
      runtime, "check_for_update",
      [version = current_version(app)] { return updates::check_for_update(version); },
      std::move(responder));
}

void install_update_command(AppHandle& app, AsyncRuntime& runtime, desktop::Responder responder) {
  // Captured by reference in the opener, so the desktop must outlive any install job still
  // running.
  desktop::Desktop& desktop = app.desktop;
  // The system opener belongs to the event loop; the job waits there for
  // its verdict, so that a failure to open is what the page hears.
  updates::UpdatePageOpener open_page = [&desktop](const std::string& url) -> Status {
    // An empty optional means that no verdict came back, which is kept apart from a failed open
    // and turned into an error of its own.
    std::optional<Status> opened =
        call_on_event_loop<Status>(desktop, [&desktop, url] { return desktop.open_url(url); });
    return opened ? *opened : Status(make_error("the event loop did not answer"));
  };
  run_release_job(
      runtime, "install_update",
      [version = current_version(app), open_page] {
        return updates::install_update(version, open_page);
      },
      std::move(responder));
}

void download_update_command(AppHandle&, const desktop::Responder& responder) {
  responder.settle(updates::download_update());
}

void clear_pending_update_command(AppHandle&, const desktop::Responder& responder) {
  responder.settle(updates::clear_pending_update());
}

}  // namespace tavrel
