// Compile-time constants from vite.config.ts.
declare const __APP_VERSION__: string;
declare const __TAVREL_CLOUD_HOST__: string;

// The translation tables as the build or the source files give them (the
// `textTables` plugin in vite.config.ts): in the built page, the address of
// each language's assembled table; elsewhere, the namespace files to read.
declare module 'virtual:text-tables' {
  export const tableAddresses: Readonly<Record<string, string>> | null;
  export const tableFiles: Readonly<Record<string, () => Promise<unknown>>> | null;
}
