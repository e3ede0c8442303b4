// Builds the shell's pieces into a page of their own for the browser tests,
// until the application root mounts them. The page's real index.html is
// built beside it, and the test page gets the same pre-paint script, taken
// from index.html so there is only one copy of it.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { mergeConfig, type Plugin } from 'vite';
import base from '../../../vite.config.ts';

const frontend = fileURLToPath(new URL('../../../', import.meta.url));
const indexHtml = fileURLToPath(new URL('../../../index.html', import.meta.url));

function prePaintScript(): Plugin {
  return {
    name: 'shell-test-pre-paint',
    transformIndexHtml(html, context) {
      if (!context.filename.endsWith('shell.html')) return html;
      const script = /<script>[\s\S]*?<\/script>/.exec(readFileSync(indexHtml, 'utf8'));
      if (!script) throw new Error('index.html has no pre-paint script');
      return html.replace('</title>', `</title>\n    ${script[0]}`);
    },
  };
}

export default mergeConfig(base, {
  root: frontend,
  plugins: [prePaintScript()],
  build: {
    rollupOptions: {
      input: {
        index: indexHtml,
        shell: fileURLToPath(new URL('./shell.html', import.meta.url)),
      },
    },
  },
});
