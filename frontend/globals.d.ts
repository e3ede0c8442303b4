// Compile-time constants from vite.config.ts.
declare const __APP_VERSION__: string;
declare const __TAVREL_CLOUD_HOST__: string;
