import { x25519 } from '@noble/curves/ed25519.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { describe, expect, it } from 'vitest';
import {
  fromBase64,
  groupModelsByProvider,
  keyRecordHash,
  sealProfiles,
  sealToMachine,
  toBase64,
} from './sealing';
import { openEnvelope } from './sealing.testing';

const machinePrivate = x25519.utils.randomSecretKey();
const machineKey = toBase64(x25519.getPublicKey(machinePrivate));

describe('sealing to a machine', () => {
  it('gives a fresh envelope each time that the machine opens to the plaintext', () => {
    const plaintext = new TextEncoder().encode('{"profiles":{}}');
    const first = sealToMachine(machineKey, plaintext);
    const second = sealToMachine(machineKey, plaintext);
    expect(first).not.toBe(second);
    for (const envelope of [first, second]) {
      expect(fromBase64(envelope)).toHaveLength(48 + plaintext.length);
      expect(Array.from(openEnvelope(envelope, machinePrivate))).toEqual(Array.from(plaintext));
    }
  });

  it.each([
    ['31 bytes', toBase64(new Uint8Array(31).fill(9)), 'bad sealing key'],
    ['33 bytes', toBase64(new Uint8Array(33).fill(9)), 'bad sealing key'],
    ['a small-order key', toBase64(new Uint8Array(32)), 'bad sealing key'],
    ['text that is not base64', 'not base64!', 'invalid base64 text'],
  ])('refuses %s', (_label, key, message) => {
    expect(() => sealToMachine(key, new Uint8Array([1]))).toThrow(message);
  });

  it('seals model keys as the profiles plaintext', () => {
    const envelope = sealProfiles(machineKey, {
      'provider:openai': { api_key: 'sk-1', key_set_at: '2026-12-19' },
    });
    expect(new TextDecoder().decode(openEnvelope(envelope, machinePrivate))).toBe(
      '{"profiles":{"provider:openai":{"api_key":"sk-1","key_set_at":"2026-12-19"}}}',
    );
  });

  it('hashes the compact record with its members in order', () => {
    const hex = (text: string) =>
      Array.from(sha256(new TextEncoder().encode(text)), (b) =>
        b.toString(16).padStart(2, '0'),
      ).join('');
    const swapped = { key_set_at: '2026-12-19', api_key: 'k"1' };
    expect(keyRecordHash(swapped)).toBe(hex('{"api_key":"k\\"1","key_set_at":"2026-12-19"}'));
    expect(keyRecordHash(swapped)).not.toBe(hex('{"key_set_at":"2026-12-19","api_key":"k\\"1"}'));
  });
});

describe('groupModelsByProvider', () => {
  it('splits at the first colon and keeps groups in order of appearance', () => {
    expect(
      groupModelsByProvider([
        'ollama:qwen3:8b',
        'ollama:llama3',
        'tavrel:openai/gpt-6.2-sol',
        'solo',
      ]),
    ).toEqual([
      { provider: 'ollama', names: ['qwen3:8b', 'llama3'] },
      { provider: 'tavrel', names: ['openai/gpt-6.2-sol'] },
      { provider: 'solo', names: ['solo'] },
    ]);
  });
});
