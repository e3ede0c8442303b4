// The settings views of one machine load through the shared machine-scoped
// loader; this module keeps their import path and the tests' cache reset.
import { scopedDataCache } from '../machines';

export {
  ScopedCachedNote,
  ScopedLoadFailed,
  ScopedLoading,
  ScopedRefreshFailed,
  ScopedUnreachable,
  useScopedData,
  type ScopedData,
} from '../machines';

// Tests start from an empty cache.
export function clearScopedCache(): void {
  scopedDataCache.clear();
}
