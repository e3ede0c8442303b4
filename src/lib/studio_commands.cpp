/*
 * Each command builds a short-lived window host over the desktop, lets the studio functions
 * decide, and settles the responder with the resulting Status. Opening does this in a blocking
 * job, whose completion turns an outcome without a Status into a rejection.
 */
#include "src/lib/studio_commands.h"

#include "src/lib/async_runtime.h"
#include "src/lib/command_job_failure.h"
#include "src/lib/studio_window_host.h"

namespace tavrel {

void open_creation_studio_command(AppHandle& app, AsyncRuntime& runtime,
                                  const std::string& window_label, const std::string& url,
                                  desktop::Responder responder) {
  // The job can outlive this call, so it copies the label and address; the desktop is only
  // referenced and must outlast it.
  desktop::Desktop& desktop = app.desktop;
  runtime.spawn_blocking<Status>(
      [&desktop, window_label, url] {
        DesktopStudioWindowHost host(desktop);
        return studio::open_creation_studio(window_label, url, host);
      },
      [responder = std::move(responder)](BlockingOutcome<Status> outcome) {
        if (auto* end = std::get_if<JobEnd>(&outcome))
          responder.reject_text(describe_failed_command_job("open_creation_studio", *end));
        else
          responder.settle(std::get<Status>(outcome));
      });
}

void close_creation_studio_command(AppHandle& app, const std::string& window_label,
                                   const desktop::Responder& responder) {
  DesktopStudioWindowHost host(app.desktop);
  responder.settle(studio::close_creation_studio(window_label, host));
}

}  // namespace tavrel
