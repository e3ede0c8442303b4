import { useEffect, useRef, type MutableRefObject } from 'react';

// A flag that holds while the component is mounted, so that answers arriving
// after it left are dropped instead of setting the state of a gone view.
export function useMountedRef(): MutableRefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}
