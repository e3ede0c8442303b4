// Builds the artifact viewer's test page into a folder of its own (never
// frontend/dist).
import { fileURLToPath } from 'node:url';
import { mergeConfig } from 'vite';
import base from '../../../vite.config.ts';

const frontend = fileURLToPath(new URL('../../../', import.meta.url));

export default mergeConfig(base, {
  root: frontend,
  build: {
    rollupOptions: {
      input: { artifact: fileURLToPath(new URL('./artifact.html', import.meta.url)) },
    },
  },
});
