// The GitHub page in Debian's chromium against the stand-in: with the relay,
// a mention waiting on an unknown sender is allowed and delivered (the login
// joins the installation's people), a login is removed, and an installation
// is disconnected; with a personal access token there are tools only. Then
// the configurations of an installation: one added through the dialog, a
// second one for the same repository and event refused, the first edited
// and deleted.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const relayed = {
  name: 'github',
  title: 'GitHub',
  connected: true,
  mode: 'relay',
  installations: [
    { installation_id: 7, account_login: 'acme', repo_selection: 'all', allowed_users: ['octo'] },
    { installation_id: 8, account_login: 'beta', repo_selection: 'selected', token_ok: false },
  ],
  unauthorized: [
    {
      id: 'p1',
      user_id: 'u5',
      user_name: 'mona',
      chat_name: 'acme/site#4',
      team_id: '7',
      text: 'please review',
    },
  ],
  tools: [{ name: 'create_issue', label: 'Create issues', kind: 'write', enabled: true }],
};

const githubOf = async () =>
  (await get('/v1/connectors')).connectors.find((c) => c.name === 'github') ?? null;

// GitHub in the catalogue may open the overview across machines first; this
// computer's own page is then one click further.
async function openGithubPage(page, status) {
  // A fresh load each time, so the page starts from the catalogue.
  await page.goto('about:blank');
  await page.goto(`${h.site.origin}/#/settings/connectors`);
  await waitForBooted(page);
  await page.locator('[data-connector="github"]').click();
  const own = page.getByText(status);
  const manage = page.getByRole('button', { name: 'Manage on this computer ›' });
  await own.or(manage).first().waitFor();
  if (await manage.isVisible()) await manage.click();
  await own.waitFor();
}

describe('GitHub page', () => {
  test('relay: allow a waiting mention, remove a login, disconnect an installation', async () => {
    await control('access', { connectors: [relayed] });
    const page = h.page;
    // Signed out of the cloud, the relay is paused.
    await openGithubPage(page, 'Sign-in needed — relaying is paused');
    const login = await fetch(`http://127.0.0.1:${h.standin.port}/v1/cloud/login`, {
      method: 'POST',
      headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
      body: '{}',
    });
    assert.ok(login.ok);
    await openGithubPage(page, 'Live · managed relay');
    await page.getByText('Sign-in needed — relaying is paused').waitFor({ state: 'detached' });
    const acme = page.getByRole('region', { name: 'acme' });
    const beta = page.getByRole('region', { name: 'beta' });
    await beta.getByText('⚠ Installation revoked — reinstall').waitFor();
    assert.equal(await acme.getByText('⚠ Installation revoked — reinstall').count(), 0);
    await acme.getByText('“please review”').waitFor();

    await acme.getByRole('button', { name: 'Allow & deliver' }).click();
    await until(
      async () => (await githubOf()).installations[0].allowed_users.includes('mona'),
      'the allowed login',
    );
    await acme.getByText('“please review”').waitFor({ state: 'detached' });
    await acme.getByRole('button', { name: 'Remove @mona' }).waitFor();

    await acme.getByRole('button', { name: 'Remove @octo' }).click();
    await until(
      async () => !(await githubOf()).installations[0].allowed_users.includes('octo'),
      'the removed login',
    );
    await acme.getByRole('button', { name: 'Remove @octo' }).waitFor({ state: 'detached' });

    await beta
      .getByText('No one allowed yet — @zel-agent mentions show up here for your OK.')
      .waitFor();
    await beta.getByRole('button', { name: 'Disconnect installation' }).click();
    await until(async () => (await githubOf()).installations.length === 1, 'the disconnect');
    await beta.waitFor({ state: 'detached' });
    await acme.waitFor();
  });

  test('a personal access token gives tools only', async () => {
    await control('access', {
      connectors: [{ ...relayed, mode: 'token', installations: [], unauthorized: [] }],
    });
    const page = h.page;
    await openGithubPage(page, 'Connected · personal access token');
    await page
      .getByText(
        'Personal access token · tools only. Install the GitHub App to let @-mentions and the agent label reach this computer.',
      )
      .waitFor();
    assert.equal(await page.getByRole('button', { name: '+ Add installation' }).count(), 0);
  });
});

const configurationsOf = async () =>
  (await get('/v1/cloud/configurations?connector=github')).configurations ?? [];

describe('GitHub configurations', () => {
  test('add, a refused duplicate, edit and delete', async () => {
    await control('access', { connectors: [relayed] });
    await fetch(`http://127.0.0.1:${h.standin.port}/v1/cloud/login`, {
      method: 'POST',
      headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
      body: '{}',
    });
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await waitForBooted(page);
    await page.locator('[data-connector="github"]').click();
    await page
      .getByText('Nothing configured — only your own plain @mentions reach the default machine.')
      .waitFor();

    const add = async () => {
      await page.getByRole('button', { name: '+ Add configuration' }).click();
      const dialog = page.getByRole('dialog', { name: 'Add configuration' });
      const repos = dialog.getByRole('textbox', { name: 'Repositories' });
      await repos.fill('https://github.com/acme/site.git');
      await repos.press('Enter');
      await dialog.getByRole('button', { name: 'Remove acme/site' }).waitFor();
      await dialog.getByRole('button', { name: /auto/, pressed: true }).waitFor();
      await dialog.getByRole('button', { name: 'Add' }).click();
      return dialog;
    };
    const first = await add();
    await first.waitFor({ state: 'detached' });
    await until(async () => (await configurationsOf()).length === 1, 'the new configuration');
    const saved = (await configurationsOf())[0];
    assert.deepEqual(
      [saved.installation_id, saved.repos, saved.event],
      ['7', ['acme/site'], 'mention'],
    );
    assert.deepEqual(saved.target.models, ['tavrel:auto']);
    await page.getByText('Configurations · 1').waitFor();
    await page.getByText('site · Mention').waitFor();

    const second = await add();
    await second
      .getByText('Something already covers acme/site · mention — edit that row instead.')
      .waitFor();
    await second.getByRole('button', { name: 'Cancel' }).click();
    await second.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    const edit = page.getByRole('dialog', { name: 'Edit configuration' });
    const who = edit.getByRole('textbox', { name: 'Who can trigger' });
    await who.fill('@hubot');
    await who.press(',');
    await edit.getByRole('button', { name: 'Remove hubot' }).waitFor();
    await edit.getByRole('button', { name: 'Save' }).click();
    await edit.waitFor({ state: 'detached' });
    await until(
      async () => (await configurationsOf())[0]?.who?.includes('hubot'),
      'the edited login',
    );
    await page.getByText('who: you + 1', { exact: false }).waitFor();

    await page.getByRole('button', { name: 'Delete' }).click();
    await until(async () => (await configurationsOf()).length === 0, 'the deletion');
    await page.getByText('Configurations · 0').waitFor();
  });

  test('bypass approvals for the default fernwick, which has a shell, asks first', async () => {
    await control('personas', {
      personas: [
        {
          id: 'trelvin',
          name: 'Dazaze',
          enabled: true,
          default: true,
          models: [],
          tools: ['shell', 'read_file'],
        },
        { id: 'chat', name: 'Ask', enabled: true, models: [], tools: [] },
      ],
    });
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await waitForBooted(page);
    await page.locator('[data-connector="github"]').click();
    await page.getByRole('button', { name: '+ Add configuration' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add configuration' });
    const repos = dialog.getByRole('textbox', { name: 'Repositories' });
    await repos.fill('https://www.github.com/acme/web');
    await repos.press('Enter');
    await dialog.getByRole('button', { name: 'Remove acme/web' }).waitFor();
    await dialog.getByRole('option', { name: 'Dazaze' }).waitFor({ state: 'attached' });
    assert.equal(await dialog.getByRole('combobox', { name: 'Fernwick' }).inputValue(), '');
    await dialog.getByRole('combobox', { name: 'Approvals' }).selectOption('bypass-approvals');
    await dialog.getByTestId('ghc-shell-warning').waitFor();
    // A stray click on the backdrop keeps the filled form.
    await page.getByTestId('ghc-backdrop').click({ position: { x: 5, y: 5 } });
    await dialog.getByRole('button', { name: 'Add' }).click();
    const ask = dialog.getByRole('alertdialog', { name: 'Run commands without asking?' });
    await ask.waitFor();
    assert.match(await ask.innerText(), /Dazaze has a shell/);
    await page.waitForTimeout(300);
    assert.equal((await configurationsOf()).length, 0);
    await ask.getByRole('button', { name: 'Yes, run without asking' }).click();
    await dialog.waitFor({ state: 'detached' });
    await until(async () => (await configurationsOf()).length === 1, 'the confirmed configuration');
    const saved = (await configurationsOf())[0];
    assert.deepEqual(saved.repos, ['acme/web']);
    assert.equal(saved.target.approval_mode, 'bypass-approvals');
    assert.equal(saved.target.persona, '');
  });
});
