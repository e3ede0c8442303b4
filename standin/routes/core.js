// Health, capabilities and settings.
export function register({ router, state }) {
  router.get('/v1/health', () => ({ ok: true, version: 'standin', uptime_s: Math.round((Date.now() - state.startedAt) / 1000) }));
  router.get('/v1/capabilities', () => ({ deployment_mode: 'desktop', sign_in: { kind: 'none' }, wallet: true }));
  router.get('/v1/settings', () => ({ ...state.settings }));
}
