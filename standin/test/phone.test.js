import { test } from "node:test";
import assert from "node:assert/strict";
import { start } from "./helpers.js";

test("a phone is paired with a code for a listed address, approved and revoked", async () => {
  const { request, close } = await start();
  try {
    const status = await request("GET", "/v1/tavrel/phone");
    assert.equal(status.status, 200);
    const [url] = status.body.addresses;
    const pairing = await request("POST", "/v1/tavrel/phone/pairing", { url });
    assert.equal(typeof pairing.body.code, "string");
    assert.ok(pairing.body.expires > Date.now() / 1000);
    for (const [path, body, code] of [
      ["/v1/tavrel/phone/pairing", { url: "http://evil.example:1" }, 400],
      ["/v1/tavrel/phone/devices/nobody/approve", {}, 404],
      ["/v1/tavrel/phone/devices/pixel-1/approve", {}, 200],
      ["/v1/tavrel/phone/devices/pixel-1/approve", {}, 409],
    ]) {
      assert.equal((await request("POST", path, body)).status, code, path);
    }
    let devices = (await request("GET", "/v1/tavrel/phone")).body.devices;
    assert.equal(devices[0].state, "paired");
    await request("POST", "/v1/tavrel/phone/devices/pixel-1/revoke", {});
    devices = (await request("GET", "/v1/tavrel/phone")).body.devices;
    assert.deepEqual(devices, []);
  } finally {
    await close();
  }
});
