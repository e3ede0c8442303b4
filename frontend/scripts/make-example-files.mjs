#!/usr/bin/env node
// Writes the sample files of the home desk's work examples into
// frontend/public/tavrel/examples: one PDF per example, drawn from the same
// records the gallery shows, and the CSV table of the sales example. Run it
// again after changing an example; the files are committed.
//
// Usage: node frontend/scripts/make-example-files.mjs

import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'public', 'tavrel', 'examples');

// The PDF's standard Helvetica speaks WinAnsi: the few typographic marks the
// examples use get their byte there, anything else outside ASCII becomes "?".
const winAnsi = {
  '’': 0x92,
  '‘': 0x91,
  '“': 0x93,
  '”': 0x94,
  '–': 0x96,
  '—': 0x97,
  '…': 0x85,
  '·': 0xb7,
  '×': 0xd7,
  é: 0xe9,
  '→': null,
};
function pdfText(text) {
  let bytes = '';
  for (const ch of text.replace(/→/g, '->')) {
    const code = ch.charCodeAt(0);
    const mapped = code < 0x80 ? code : (winAnsi[ch] ?? 0x3f);
    const c = String.fromCharCode(mapped);
    bytes += c === '(' || c === ')' || c === '\\' ? '\\' + c : c;
  }
  return bytes;
}

// Breaks a text into lines of at most `width` characters at blanks.
function wrap(text, width) {
  const lines = [];
  let line = '';
  for (const word of text.split(/\s+/)) {
    if (line && line.length + 1 + word.length > width) {
      lines.push(line);
      line = word;
    } else line = line ? `${line} ${word}` : word;
  }
  if (line) lines.push(line);
  return lines;
}

function pageLines(example) {
  const lines = [];
  const add = (text, size = 10, gap = 0, width = 95) => {
    for (const part of wrap(text, width)) lines.push({ text: part, size, gap });
  };
  add(example.kicker, 9);
  add(example.outputTitle, 18, 4, 50);
  add(example.description, 10, 4);
  if (example.metrics.length)
    add(example.metrics.map((m) => `${m.value} ${m.label}`).join('    '), 11, 6);
  if (example.columns && example.rows) {
    add(example.columns.join(' | '), 10, 8);
    for (const row of example.rows) add(row.join(' | '), 10);
  }
  for (const section of example.sections) {
    add(section.title, 12, 10);
    if (section.body) add(section.body);
    for (const item of section.items ?? []) add(`- ${item}`);
  }
  add(
    'A prepared example using fictional information. Your own results will depend on your files, instructions, and selected model.',
    8,
    14,
    120,
  );
  return lines;
}

function pdf(example) {
  let y = 800;
  let stream = 'BT\n';
  for (const line of pageLines(example)) {
    y -= line.size + 4 + line.gap;
    if (y < 40) break;
    stream += `/F1 ${line.size} Tf 1 0 0 1 50 ${y} Tm (${pdfText(line.text)}) Tj\n`;
  }
  stream += 'ET\n';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    `<< /Length ${Buffer.byteLength(stream, 'latin1')} >>\nstream\n${stream}endstream`,
    `<< /Title (${pdfText(example.outputTitle)}) /Producer (Tavrel Dazaze examples) >>`,
  ];
  let body = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((object, index) => {
    offsets.push(Buffer.byteLength(body, 'latin1'));
    body += `${index + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = Buffer.byteLength(body, 'latin1');
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) body += `${String(offset).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R /Info 6 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, 'latin1');
}

const server = await createServer({ root, logLevel: 'silent', server: { middlewareMode: true } });
try {
  const { workExamples } = await server.ssrLoadModule('/work/workExamples.ts');
  mkdirSync(out, { recursive: true });
  for (const example of workExamples) writeFileSync(join(out, example.pdf), pdf(example));
  writeFileSync(
    join(out, 'sales.csv'),
    'week,orders,revenue_usd\n1,120,7200\n2,156,9360\n3,180,10800\n4,204,12240\n',
  );
  console.log(`wrote ${workExamples.length} PDFs and sales.csv to ${out}`);
} finally {
  await server.close();
}
