// The receiving computer's side of sealing, for tests: a machine key pair,
// and the opening of an envelope sealed to it as that computer opens it.
import { chacha20poly1305 } from '@noble/ciphers/chacha.js';
import { x25519 } from '@noble/curves/ed25519.js';
import { hkdf } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { fromBase64, toBase64 } from './sealing';

export function openEnvelope(envelope: string, machinePrivate: Uint8Array): Uint8Array {
  const bytes = fromBase64(envelope);
  const ephemeral = bytes.subarray(0, 32);
  const machinePublic = x25519.getPublicKey(machinePrivate);
  const shared = x25519.getSharedSecret(machinePrivate, ephemeral);
  const info = new Uint8Array([
    ...new TextEncoder().encode('quillmarsh-seal-v1'),
    ...ephemeral,
    ...machinePublic,
  ]);
  const key = hkdf(sha256, shared, undefined, info, 32);
  return chacha20poly1305(key, new Uint8Array(12)).decrypt(bytes.subarray(32));
}

export function testMachineKey() {
  const privateKey = x25519.utils.randomSecretKey();
  return {
    privateKey,
    sealPubkey: toBase64(x25519.getPublicKey(privateKey)),
    openText: (envelope: string) => new TextDecoder().decode(openEnvelope(envelope, privateKey)),
  };
}
