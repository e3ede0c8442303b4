// Sealing of secrets to one remote computer. The page encrypts each secret
// in this window to the machine's pinned X25519 key, so the local server and
// anything else on the way only ever see ciphertext that the machine alone
// can open.
import { chacha20poly1305 } from '@noble/ciphers/chacha.js';
import { x25519 } from '@noble/curves/ed25519.js';
import { hkdf } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';

export interface KeyRecord {
  api_key: string;
  key_set_at: string;
}

export interface DeployedKey {
  profile: string;
  deployed_at?: number;
  stale?: boolean;
}

/** The fixed model key providers, in the order the selects offer them. */
export const modelKeyProviders: ReadonlyArray<{ id: string; label: string }> = [
  { id: 'anthropic', label: 'Anthropic' },
  { id: 'openai', label: 'OpenAI' },
  { id: 'google', label: 'Google' },
  { id: 'openrouter', label: 'OpenRouter' },
];

const sealInfo = new TextEncoder().encode('quillmarsh-seal-v1');
const base64Shape = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/** Decodes standard padded base64, refusing anything else. */
export function fromBase64(text: string): Uint8Array {
  if (!base64Shape.test(text)) throw new Error('invalid base64 text');
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

/**
 * The fingerprint of a machine's sealing key, computed here from the key
 * itself (SHA-256 of its raw bytes, lower-case hex in groups of four) so the
 * user compares what the machine prints with the key the page will seal to,
 * never with a text the server handed over. Empty for a key that is no
 * standard base64.
 */
export function sealKeyFingerprint(sealKey: string): string {
  let raw: Uint8Array;
  try {
    raw = fromBase64(sealKey);
  } catch {
    return '';
  }
  if (raw.length === 0) return '';
  const hex = Array.from(sha256(raw), (b) => b.toString(16).padStart(2, '0')).join('');
  return hex.replace(/(.{4})(?=.)/g, '$1 ');
}

export function toBase64(bytes: Uint8Array): string {
  let raw = '';
  // Chunks keep the argument list of fromCharCode small for long texts.
  for (let i = 0; i < bytes.length; i += 0x8000) {
    raw += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(raw);
}

function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** Seals the plaintext to the machine key; the result is the envelope text. */
export function sealToMachine(sealPubkey: string, plaintext: Uint8Array): string {
  const machineKey = fromBase64(sealPubkey);
  if (machineKey.length !== 32) throw new Error('bad sealing key');
  const ephemeral = new Uint8Array(32);
  crypto.getRandomValues(ephemeral);
  try {
    const ephemeralPublic = x25519.getPublicKey(ephemeral);
    let shared: Uint8Array;
    try {
      shared = x25519.getSharedSecret(ephemeral, machineKey);
    } catch {
      // The curve library refuses keys of small order itself.
      throw new Error('bad sealing key');
    }
    // A small-order key would make the content key public; refuse it even
    // if the library let it through.
    if (shared.every((b) => b === 0)) throw new Error('bad sealing key');
    const info = concat(sealInfo, ephemeralPublic, machineKey);
    const key = hkdf(sha256, shared, undefined, info, 32);
    shared.fill(0);
    // Every sealing has a fresh ephemeral key and so a fresh content key,
    // which is what makes the fixed zero nonce safe.
    const sealed = chacha20poly1305(key, new Uint8Array(12)).encrypt(plaintext);
    key.fill(0);
    return toBase64(concat(ephemeralPublic, sealed));
  } finally {
    ephemeral.fill(0);
  }
}

/** Seals a map of profile to key record as the model keys plaintext. */
export function sealProfiles(sealPubkey: string, profiles: Record<string, KeyRecord>): string {
  const records: Record<string, KeyRecord> = {};
  for (const [name, record] of Object.entries(profiles)) records[name] = keyRecordOf(record);
  return sealToMachine(sealPubkey, new TextEncoder().encode(JSON.stringify({ profiles: records })));
}

// The record is rebuilt so that its members always come in the same order,
// which the hash beside the envelope depends on.
function keyRecordOf(record: KeyRecord): KeyRecord {
  return { api_key: record.api_key, key_set_at: record.key_set_at };
}

/** The SHA-256 of the record's compact JSON text, as lower-case hex. */
export function keyRecordHash(record: KeyRecord): string {
  const digest = sha256(new TextEncoder().encode(JSON.stringify(keyRecordOf(record))));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** A key record for a key typed today. */
export function newKeyRecord(typed: string, now: Date = new Date()): KeyRecord {
  return { api_key: typed.trim(), key_set_at: now.toISOString().slice(0, 10) };
}

/** Splits model ids at their first colon into provider groups. */
export function groupModelsByProvider(ids: string[]): Array<{ provider: string; names: string[] }> {
  const groups: Array<{ provider: string; names: string[] }> = [];
  for (const id of ids) {
    const at = id.indexOf(':');
    const provider = at < 0 ? id : id.slice(0, at);
    const name = at < 0 ? id : id.slice(at + 1);
    let group = groups.find((g) => g.provider === provider);
    if (!group) {
      group = { provider, names: [] };
      groups.push(group);
    }
    group.names.push(name);
  }
  return groups;
}
