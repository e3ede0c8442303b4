// The main window stays on the app's origin. Links to outside sites that the
// user follows go to the system's browser; a page that navigates by script on
// its own opens nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installRecordingBrowser, makeHome, sleep, startHost, waitFor } from './harness.mjs';

const addLink = (href, target) => `
  const a = document.createElement('a');
  a.id = 'outside-link';
  a.href = ${JSON.stringify(href)};
  ${target ? `a.target = ${JSON.stringify(target)};` : ''}
  a.textContent = 'outside';
  a.style = 'position:fixed;top:200px;left:40px;font-size:32px;z-index:9';
  document.getElementById('outside-link')?.remove();
  // An open modal dialog (the first start's welcome) leaves the rest of the
  // page inert: the link goes where the user can click.
  (document.querySelector('dialog[open]') ?? document.body).appendChild(a);`;

test('outside links never load in the main window', async () => {
  const home = await makeHome();
  const opened = await installRecordingBrowser(home, ['http', 'https', 'mailto']);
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
      { name: 'about:blank by script', script: "location.href = 'about:blank';", opens: false },
      { name: 'about:srcdoc by script', script: "location.href = 'about:srcdoc';", opens: false },
      {
        name: 'a data: document by script',
        script: "location.href = 'data:text/html,<p>elsewhere</p>';",
        opens: false,
      },
      {
        name: 'a replaced location by script',
        script: "location.replace('about:blank#x');",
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
      assert.equal(await host.pageAddress(), 'tavrel://localhost/', c.name);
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
