// The front-end's lint: the TypeScript rules that need no type information
// (so a run stays quick), the two rules of hooks as errors, and the import
// floors of ARCHITECTURE.md:
//   - the shared ground (everything in shell/ except the application floor)
//     imports no feature folder and nothing of the application floor;
//   - the feature folders import nothing of the application floor; they
//     stand in an order (FEATURES, bottom to top), a feature imports only the
//     features below it, so no circle runs through their indexes, and only
//     through their index.ts, so what a feature offers the others is the
//     list its index names;
//   - the application floor (shell/App.tsx, shell/main.tsx, shell/app/,
//     shell/session/) sits on top and may import everything.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import importPlugin from 'eslint-plugin-import';
import globals from 'globals';

// Bottom to top: the machines and models views, the connected apps, the
// conversation views, the work views, and the settings that gather them.
const FEATURES = ['./machines', './connections', './conversation', './work', './preferences'];
const APP_FLOOR = ['./shell/App.tsx', './shell/main.tsx', './shell/app', './shell/session'];
// The shared ground: every folder of shell/ but the application's, and the
// loose files of shell/ but the root's own.
const SHARED_GROUND = ['./shell/!(app|session)/**/*', './shell/!(App|App.*|main).{ts,tsx}'];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'public/**', 'coverage/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks, import: importPlugin },
    settings: {
      'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'] } },
    },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // Unused names are the compiler's business (noUnusedLocals); an
      // argument named with a leading underscore is kept on purpose.
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' },
      ],
      'import/no-restricted-paths': [
        'error',
        {
          zones: [
            {
              target: SHARED_GROUND,
              from: [...FEATURES, ...APP_FLOOR],
              message:
                'The shared ground of shell/ imports no feature and nothing of the application floor.',
            },
            ...FEATURES.map((feature) => ({
              target: `${feature}/**/*`,
              from: APP_FLOOR,
              message: 'A feature imports nothing of the application floor.',
            })),
            ...FEATURES.flatMap((feature, level) => [
              ...FEATURES.slice(0, level).map((below) => ({
                target: `${feature}/**/*`,
                from: below,
                except: ['./index.ts'],
                message: 'A feature imports another feature only through its index.ts.',
              })),
              ...FEATURES.slice(level + 1).map((above) => ({
                target: `${feature}/**/*`,
                from: above,
                message: `A feature imports only the features below it (${FEATURES.join(' < ')}).`,
              })),
            ]),
          ],
        },
      ],
    },
  },
  {
    // Scripts and the browser tests run in Node and hand functions to the page.
    files: ['**/*.{js,mjs}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
