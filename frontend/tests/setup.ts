import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// The suite runs many files at once; on a busy machine a view can take more
// than the library's default second to settle. The limit only guards
// against a hang, it measures nothing.
configure({ asyncUtilTimeout: 5000 });
