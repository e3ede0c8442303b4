// The devices tab in Debian's chromium against the stand-in: a machine let in
// through an approval address after its fingerprint is shown, a machine that
// joins through the enrolment window and receives the wallet's model keys,
// and a rename.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, waitForBooted } from './app-helpers.mjs';
import { createHash } from 'node:crypto';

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

describe('machines page', () => {
  test('approval address, enrolment with key provisioning, and rename', async () => {
    const { page } = h;
    await control('device-requests', {
      requests: [{ user_code: 'ABCD-1234', name: 'lab-box', fingerprint: 'ff00aa11' }],
    });
    await control('wallet', { profiles: ['provider:alpha', 'personal'] });
    await page.goto(`${h.site.origin}/#/approve/abcd-1234`);
    await waitForBooted(page);
    const machines = page.getByTestId('machines-page');
    const approve = machines.getByTestId('approve-machine');
    await approve.getByText('lab-box').waitFor();
    await approve.getByText('key ff00aa11').waitFor();
    assert.equal(await page.evaluate(() => window.location.hash), '#/settings/machines');
    await approve.getByRole('button', { name: 'Approve' }).click();
    await approve.getByText(/✓ Approved — lab-box receives its join link/).waitFor();
    await machines.getByTestId('machine-row').filter({ hasText: 'lab-box' }).waitFor();
    await approve.getByRole('button', { name: 'Close' }).click();

    await machines.getByRole('button', { name: 'Add a machine…' }).click();
    const add = machines.getByTestId('add-machine');
    await add.getByText(/^quillmarsh join https:\/\/join\.invalid\/\w+ --name=my-box$/).waitFor();
    assert.match(await add.getByText(/token expires in \d+:\d\d/).innerText(), /in (9|10):\d\d/);
    const provision = add.getByRole('checkbox', { name: /model keys \(1\)/ });
    assert.equal(await provision.isChecked(), true);
    const sealKey = Buffer.from(Array.from({ length: 32 }, (_, i) => i + 7)).toString('base64');
    await control('machines', {
      machines: [{ id: 'fresh', name: 'Fresh', app_version: '1.4.0', seal_pubkey: sealKey }],
    });
    await add.getByText(/✓ Fresh joined · v1\.4\.0/).waitFor();
    // Keys wait until the user has checked the machine's key and sends them.
    const digest = createHash('sha256')
      .update(Buffer.from(sealKey, 'base64'))
      .digest('hex')
      .replace(/(.{4})(?=.)/g, '$1 ');
    await add
      .getByText(`Before sending it any keys, check that Fresh prints the sealing key ${digest}.`)
      .waitFor();
    assert.deepEqual((await get('/v1/machines/fresh/secrets')).secrets, []);
    await add.getByRole('button', { name: 'Send the model keys to Fresh' }).click();
    await add.getByText('Provisioned with 1 model key from this computer.').waitFor();
    assert.deepEqual(
      (await get('/v1/machines/fresh/secrets')).secrets.map((s) => s.profile),
      ['provider:alpha'],
    );
    await add.getByRole('button', { name: 'Close' }).click();

    const row = machines.locator('[data-testid="machine-row"][data-id="fresh"]');
    await row.hover();
    await row.getByRole('button', { name: 'Rename' }).click();
    const input = row.getByRole('textbox', { name: 'Rename' });
    await input.fill('Lab two');
    await input.press('Enter');
    await machines.getByTestId('machine-row').filter({ hasText: 'Lab two' }).waitFor();
    const names = (await get('/v1/machines')).machines.map((m) => m.name).sort();
    assert.deepEqual(names, ['Lab two', 'lab-box']);
  });
});
