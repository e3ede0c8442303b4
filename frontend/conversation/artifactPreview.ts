// Pure helpers of the artifact viewer: sizes, the inline page policy, office
// file types, folder paths and the delimited-text reader.

// The policy put in front of a page that is shown inline. The frame that
// holds the page has a sandbox of its own as well; this tag keeps the page
// from loading anything from outside even where the sandbox would allow it.
export const previewCspMeta =
  "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:;\">";

export function withPreviewCsp(html: string): string {
  return previewCspMeta + html;
}

// A table preview shows at most this many data rows, and this many columns:
// a wide export (a matrix of thousands of columns) would otherwise make a
// million cells of one preview.
export const maxTableRows = 500;
export const maxTableColumns = 100;

export function formatBytes(size: unknown): string {
  if (typeof size !== 'number' || !Number.isFinite(size)) return '';
  if (size < 1024) return `${size} B`;
  if (size < 1048576) return `${(size / 1024).toFixed(1)} KB`;
  return `${(size / 1048576).toFixed(1)} MB`;
}

// The office program named by the prompt for a file that is not previewed.
export function officeType(name: string): 'PowerPoint' | 'Word' {
  return /\.pptx?$/i.test(name) ? 'PowerPoint' : 'Word';
}

// The path of an entry of an open folder.
export function folderEntryPath(folder: string, entry: string): string {
  return `${folder.replace(/\/+$/, '')}/${entry}`;
}

// Only a data address may stand for a file's bytes: any other address would
// make the page fetch something from outside when the file is shown.
export function isDataUrl(value: unknown): value is string {
  return typeof value === 'string' && /^data:[^,]*,/i.test(value);
}

export function base64Part(dataUrl: string): string {
  const comma = dataUrl.indexOf(',');
  return comma < 0 ? dataUrl : dataUrl.slice(comma + 1);
}

// Rows of a CSV or TSV text. Quotes may open anywhere in a field; a pair of
// quotes inside them stands for one; rows whose fields are all empty go.
export function parseDelimited(text: string): string[][] {
  const firstLine = text.split('\n', 1)[0];
  const separator = text.includes('\t') && !firstLine.includes(',') ? '\t' : ',';
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  const endField = () => {
    row.push(field);
    field = '';
  };
  const endRow = () => {
    endField();
    rows.push(row);
    row = [];
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i++;
        } else quoted = false;
      } else field += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === separator) endField();
    else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && text[i + 1] === '\n') i++;
      endRow();
    } else field += ch;
  }
  if (field !== '' || row.length > 0) endRow();
  return rows.filter((cells) => cells.some((cell) => cell !== ''));
}

const kindsByExtension: Record<string, string> = {
  png: 'image',
  jpg: 'image',
  jpeg: 'image',
  gif: 'image',
  svg: 'image',
  webp: 'image',
  html: 'html',
  htm: 'html',
  md: 'markdown',
  csv: 'csv',
  pdf: 'pdf',
  py: 'code',
  js: 'code',
  ts: 'code',
  tsx: 'code',
  jsx: 'code',
  json: 'code',
  sh: 'code',
  css: 'code',
};

// The kind of a file the list has not described, by its extension.
export function artifactKind(path: string): string {
  const dot = path.lastIndexOf('.');
  if (dot < 0) return 'text';
  return Object.hasOwn(kindsByExtension, path.slice(dot + 1).toLowerCase())
    ? kindsByExtension[path.slice(dot + 1).toLowerCase()]
    : 'text';
}
