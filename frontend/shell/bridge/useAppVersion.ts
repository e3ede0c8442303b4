// The application's version as the host tells it (`app_version`), the one
// source every view shows: the start screen, the sidebar's label and the
// settings' about line. Until the host has answered with a version of the
// form "1.2.3", and in a browser without the host, it is null and the views
// show no number: a made-up one would mislead anyone reporting a problem.
import { useEffect, useState } from 'react';
import { getAppVersion } from './commands';

const versionForm = /^\d+\.\d+\.\d+$/;

export function appVersionText(answer: unknown): string | null {
  return typeof answer === 'string' && versionForm.test(answer) ? answer : null;
}

export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    getAppVersion().then(
      (answer) => {
        if (live) setVersion(appVersionText(answer));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}
