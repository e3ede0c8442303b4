import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchBoardAttachment, fetchPersonaMedia } from './index';
import { installFetchDouble, useTestServerGlobals } from './fetchDouble.testing';
import { serverFile, sniffImageType } from './media';

const bytes = (...parts: Array<string | number[]>) =>
  new Uint8Array(
    parts.flatMap((part) =>
      typeof part === 'string' ? Array.from(part, (c) => c.charCodeAt(0)) : part,
    ),
  );
const svg =
  '<svg xmlns="http://www.w3.org/2000/svg"><script>localStorage.setItem("owned","1")</script></svg>';
const png = bytes([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'rest');

const created: Blob[] = [];
const original = { create: URL.createObjectURL, revoke: URL.revokeObjectURL };
beforeEach(() => {
  created.length = 0;
  URL.createObjectURL = (blob: Blob) => {
    created.push(blob);
    return `blob:${created.length}`;
  };
  URL.revokeObjectURL = () => {};
});
afterEach(() => {
  URL.createObjectURL = original.create;
  URL.revokeObjectURL = original.revoke;
  vi.unstubAllGlobals();
});

describe('the kind of a file from a server, by its bytes', () => {
  it.each<[string, Uint8Array, string | null]>([
    ['a PNG', png, 'image/png'],
    ['a JPEG', bytes([0xff, 0xd8, 0xff, 0xe0], 'JFIF'), 'image/jpeg'],
    ['a GIF', bytes('GIF89a', [1, 0, 1, 0]), 'image/gif'],
    ['a WebP', bytes('RIFF', [0, 0, 0, 0], 'WEBPVP8 '), 'image/webp'],
    ['a BMP', bytes('BM', new Array(30).fill(0)), 'image/bmp'],
    ['an SVG with a script', bytes(svg), null],
    ['an SVG behind a byte-order mark', bytes([0xef, 0xbb, 0xbf], svg), null],
    ['an HTML page', bytes('<!doctype html><script>alert(1)</script>'), null],
    ['a RIFF that is not a WebP', bytes('RIFF', [0, 0, 0, 0], 'WAVEfmt '), null],
    ['a cut PNG mark', bytes([0x89, 0x50, 0x4e]), null],
    ['nothing', new Uint8Array(), null],
  ])('%s', (_name, data, expected) => {
    expect(sniffImageType(data)).toBe(expected);
  });

  it('keeps what is not a picture as plain bytes, whatever the server calls it', async () => {
    const evil = await serverFile(new Response(svg, { headers: { 'Content-Type': 'image/png' } }));
    const good = await serverFile(new Response(png, { headers: { 'Content-Type': 'text/html' } }));
    expect(evil.image).toBe(false);
    expect(good.image).toBe(true);
    expect(created.map((b) => b.type)).toEqual(['application/octet-stream', 'image/png']);
  });

  it('a board attachment and a persona screenshot named .png but holding an SVG', async () => {
    useTestServerGlobals();
    installFetchDouble(() => ({ status: 200, text: svg }));
    expect(await fetchBoardAttachment('s1', 'evil.png')).toEqual({
      address: 'blob:1',
      image: false,
    });
    expect(created[0].type).toBe('application/octet-stream');
    await expect(fetchPersonaMedia('p1', 'evil.png')).rejects.toThrow('not a picture');
  });
});
