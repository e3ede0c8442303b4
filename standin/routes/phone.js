// Pairing phones with this computer. The stand-in lists one LAN and one
// tailnet address and one phone that waits for the user's decision; a code
// is random and valid for two minutes, and is only ever sent in the answer
// that asked for it.
import { randomBytes } from "node:crypto";
import { fail } from "../router.js";

function phone(state) {
  state.phone ??= {
    addresses: ["http://192.168.0.2:8765", "http://100.101.1.2:8765"],
    devices: [
      {
        id: "pixel-1",
        name: "Pixel 9",
        state: "pending",
        verification: "4821",
      },
    ],
  };
  return state.phone;
}

export function register({ router }) {
  router.get("/v1/tavrel/phone", ({ state }) => {
    const { addresses, devices } = phone(state);
    return { addresses, devices };
  });
  router.post("/v1/tavrel/phone/pairing", ({ state, body }) => {
    const url = typeof body?.url === "string" ? body.url : "";
    if (!phone(state).addresses.includes(url))
      return fail(400, "Choose an address of this computer.");
    return {
      code: `${url}#${randomBytes(12).toString("hex")}`,
      expires: Math.floor(Date.now() / 1000) + 120,
    };
  });
  router.post("/v1/tavrel/phone/devices/:id/:action", ({ state, params }) => {
    const data = phone(state);
    const device = data.devices.find((item) => item.id === params.id);
    if (!device) return fail(404, "This phone is not known.");
    if (params.action === "approve") {
      if (device.state !== "pending")
        return fail(409, "This phone is already paired.");
      device.state = "paired";
    } else if (params.action === "revoke") {
      data.devices = data.devices.filter((item) => item !== device);
    } else return fail(404, "No such action.");
    return { ok: true };
  });
}
