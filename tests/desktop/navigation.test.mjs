// The main window stays on the app's origin. Links to outside sites that the
// user follows go to the system's browser; a page that navigates by script on
// its own opens nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile, chmod } from 'node:fs/promises';
import path from 'node:path';
import { makeHome, sleep, startHost, waitFor } from './harness.mjs';

// A desktop entry that plays the system's browser: it writes down every
// address it is asked to open.
async function installRecordingBrowser(home) {
  const opened = path.join(home, 'opened-urls');
  const script = path.join(home, 'record-url.sh');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${opened}"\n`);
  await chmod(script, 0o755);
  const apps = path.join(home, '.local', 'share', 'applications');
  await mkdir(apps, { recursive: true });
  await writeFile(
    path.join(apps, 'tavrel-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test Browser\nExec=${script} %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n`,
  );
  await mkdir(path.join(home, '.config'), { recursive: true });
  await writeFile(
    path.join(home, '.config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=tavrel-test-browser.desktop\nx-scheme-handler/https=tavrel-test-browser.desktop\nx-scheme-handler/mailto=tavrel-test-browser.desktop\n',
  );
  return async () => (await readFile(opened, 'utf8').catch(() => '')).split('\n').filter(Boolean);
}

const addLink = (href, target) => `
  const a = document.createElement('a');
  a.id = 'outside-link';
  a.href = ${JSON.stringify(href)};
  ${target ? `a.target = ${JSON.stringify(target)};` : ''}
  a.textContent = 'outside';
  a.style = 'position:fixed;top:200px;left:40px;font-size:32px;z-index:9';
  document.getElementById('outside-link')?.remove();
  document.body.appendChild(a);`;

test('outside links never load in the main window', async () => {
  const home = await makeHome();
  const opened = await installRecordingBrowser(home);
  const host = await startHost({ home });
  try {
    await host.waitForBoot();
    const cases = [
      {
        name: 'a link the user clicks',
        href: 'https://example.com/clicked',
        click: true,
        opens: true,
      },
      {
        name: 'a new-window link the user clicks',
        href: 'https://example.com/blank',
        target: '_blank',
        click: true,
        opens: true,
      },
      {
        name: 'a mail link the user clicks',
        href: 'mailto:someone@example.com',
        click: true,
        opens: true,
      },
      {
        name: 'a navigation by script',
        script: "location.href = 'https://example.com/scripted';",
        opens: false,
      },
      {
        name: 'a window opened by script',
        script: "window.open('https://example.com/popup');",
        opens: false,
      },
      {
        name: 'a loopback page by script',
        script: `location.href = '${host.env.QUILLMARSH_PORT && `http://127.0.0.1:${host.env.QUILLMARSH_PORT}/v1/health`}';`,
        opens: false,
      },
      {
        name: 'a file address by script',
        script: "location.href = 'file:///etc/hostname';",
        opens: false,
      },
    ];
    for (const c of cases) {
      const before = (await opened()).length;
      if (c.click) {
        await host.execute(addLink(c.href, c.target));
        await host.session.click(await host.session.findElement('#outside-link'));
      } else {
        await host.execute(c.script);
      }
      if (c.opens) {
        await waitFor(
          `${c.name} to reach the system browser`,
          async () => (await opened()).length > before,
        );
        assert.equal((await opened()).at(-1), c.href, c.name);
      } else {
        await sleep(700);
        assert.equal((await opened()).length, before, `${c.name} must open nothing`);
      }
      assert.equal(await host.session.url(), 'tavrel://localhost/', c.name);
      assert.equal(
        await host.execute('return document.documentElement.dataset.booted;'),
        'connected',
        c.name,
      );
    }
    await host.screenshot('navigation-stays');
  } finally {
    await host.stop();
  }
});
