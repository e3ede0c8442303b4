// Usage analytics: the consent-bound client, the page's instance with its
// tracking loop, and the consent check box.
export * from './usageAnalytics';
export {
  usageAnalytics,
  setUsageConsent,
  startUsageTracking,
  sendToAnalytics,
  analyticsEndpoint,
  analyticsPlatform,
  randomUuid,
} from './pageAnalytics';
export { UsageConsentChoice } from './UsageConsentChoice';
