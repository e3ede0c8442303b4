import { describe, expect, it } from 'vitest';
import {
  folderEntryPath,
  formatBytes,
  isDataUrl,
  officeType,
  parseDelimited,
  previewCspMeta,
  withPreviewCsp,
} from './artifactPreview';

describe('parseDelimited', () => {
  it.each([
    ['a comma row', 'a,b,c', [['a', 'b', 'c']]],
    ['a quoted separator', 'a,"b,c",d', [['a', 'b,c', 'd']]],
    ['quotes opening inside a field', 'x""y,z', [['xy', 'z']]],
    ['a doubled quote inside quotes', '"say ""hi""",2', [['say "hi"', '2']]],
    ['a quoted line feed', '"one\ntwo",3', [['one\ntwo', '3']]],
    [
      'an empty line between rows',
      'a,b\n\nc,d\n',
      [
        ['a', 'b'],
        ['c', 'd'],
      ],
    ],
    ['a row of empty fields', 'a\n,,\nb', [['a'], ['b']]],
    [
      'CR LF line ends counted once',
      'a,b\r\nc,d\r\n',
      [
        ['a', 'b'],
        ['c', 'd'],
      ],
    ],
    ['a lone carriage return', 'a\rb', [['a'], ['b']]],
    [
      'tabs without a comma in the first line',
      'a\tb\nc,d\te',
      [
        ['a', 'b'],
        ['c,d', 'e'],
      ],
    ],
    ['tabs with a comma in the first line', 'a,b\tc\nd\te', [['a', 'b\tc'], ['d\te']]],
    ['a trailing empty field', 'a,', [['a', '']]],
    ['nothing', '', []],
  ])('%s', (_name, text, rows) => {
    expect(parseDelimited(text)).toEqual(rows);
  });
});

describe('viewer helpers', () => {
  it.each([
    [Number.NaN, ''],
    ['12', ''],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 104858, '5.1 MB'],
  ])('formatBytes(%s) is %j', (size, text) => {
    expect(formatBytes(size)).toBe(text);
  });

  it.each([
    ['deck.pptx', 'PowerPoint'],
    ['OLD.PPT', 'PowerPoint'],
    ['letter.docx', 'Word'],
    ['notes.doc', 'Word'],
  ])('%s names %s', (name, type) => {
    expect(officeType(name)).toBe(type);
  });

  it.each([
    ['out/', 'docs', 'out/docs'],
    ['out', 'docs', 'out/docs'],
    ['/home/me/share//', 'a.txt', '/home/me/share/a.txt'],
  ])('folder %s with %s opens %s', (folder, entry, path) => {
    expect(folderEntryPath(folder, entry)).toBe(path);
  });

  it('puts the policy tag in front of an inline page', () => {
    expect(previewCspMeta).toBe(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:;\">",
    );
    expect(withPreviewCsp('<p>hi</p>')).toBe(`${previewCspMeta}<p>hi</p>`);
  });

  it.each([
    ['data:image/png;base64,AAAA', true],
    ['DATA:application/pdf;base64,AA', true],
    ['https://example.test/a.png', false],
    ['javascript:alert(1)', false],
    [undefined, false],
  ])('%s is a data address: %s', (value, ok) => {
    expect(isDataUrl(value)).toBe(ok);
  });
});
